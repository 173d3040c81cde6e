#pragma once

#include <memory>
#include <vector>

#include "platform/emoji/EmojiView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

// The test keyboard's root view: a status line on top, below it four rows of keys (each row
// shares the width equally) or, in their place, the emoji view.
class TestKeyboardView : public UIView {
  KB_DECLARE_CLASS(TestKeyboardView)

 public:
  TestKeyboardView() = default;

  // Made on first use.
  const std::shared_ptr<UIView>& keysView();
  const std::shared_ptr<EmojiView>& emojiView();
  const std::shared_ptr<UILabel>& statusLabel();

  // Replaces the keys.
  void setRows(std::vector<std::vector<UIButtonPtr>> rows);
  const std::vector<std::vector<UIButtonPtr>>& rows() const { return rows_; }

  void layoutSubviews() override;

 private:
  void build();

  std::shared_ptr<UIView> keys_;
  std::shared_ptr<EmojiView> emoji_;
  std::shared_ptr<UILabel> status_;
  std::vector<std::vector<UIButtonPtr>> rows_;
};
