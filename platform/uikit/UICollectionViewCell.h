#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

// One item of a collection view. What it shows goes into `contentView`, which always fills the
// cell (a cell nib's subviews land there). Cells are reused: a cell that scrolls away or is
// reloaded goes back to its collection view's queue and may be handed out again, after
// prepareForReuse, for another item.
class UICollectionViewCell : public UIView {
  KB_DECLARE_CLASS(UICollectionViewCell)

 public:
  UICollectionViewCell() = default;
  explicit UICollectionViewCell(const CGRect& frame) : UIView(frame) {}

  // Made on first use.
  const std::shared_ptr<UIView>& contentView();
  // The identifier it was dequeued with; empty for a cell made otherwise.
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  // Sent before a reused cell is handed out again. Subclasses call the base.
  virtual void prepareForReuse();

  // True while a finger is down on the cell.
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIView> contentView_;
  std::string reuseIdentifier_;
  bool highlighted_ = false;
};
