#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

enum class UITableViewCellStyle { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class UITableViewCellSelectionStyle { none = 0, blue = 1, gray = 2, defaultStyle = 3 };

// One row of a table view. What it shows goes into `contentView`, which always fills the cell
// (a cell nib's subviews land there). Rows are reused like collection view cells.
class UITableViewCell : public UIView {
  KB_DECLARE_CLASS(UITableViewCell)

 public:
  UITableViewCell() = default;
  UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
      : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}

  UITableViewCellStyle style() const { return style_; }
  // Made on first use.
  const std::shared_ptr<UIView>& contentView();
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  // Sent before a reused cell is handed out again. Subclasses call the base.
  virtual void prepareForReuse();

  bool isSelected() const { return selected_; }
  // Subclasses call the base. `animated` is accepted for the platform's signature.
  virtual void setSelected(bool selected, bool animated);
  void setSelected(bool selected) { setSelected(selected, false); }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(UITableViewCellSelectionStyle style);

  // The hairline under the row; the table view shows it for its separator style.
  void setSeparator(bool shown, const UIColorPtr& color);
  bool showsSeparator() const;

  void layoutSubviews() override;

 protected:
  void applyBackgroundColor() override;

 private:
  void updateSelectionLook();

  UITableViewCellStyle style_ = UITableViewCellStyle::defaultStyle;
  std::shared_ptr<UIView> contentView_;
  std::shared_ptr<UIView> separator_;
  std::string reuseIdentifier_;
  UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::defaultStyle;
  bool selected_ = false;
  bool highlighted_ = false;
};
