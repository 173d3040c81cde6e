#pragma once

#include <memory>
#include <vector>

#include "platform/emoji/EmojiView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIView.h"

// The test keyboard's root view: a status line on top, an accessory bar of options, and below
// them four rows of keys (each row shares the width equally) or, in their place, the emoji view
// or the panel (a picker, an answer line and a close button).
class TestKeyboardView : public UIView {
  KB_DECLARE_CLASS(TestKeyboardView)

 public:
  TestKeyboardView() = default;

  // Made on first use.
  const std::shared_ptr<UIView>& keysView();
  const std::shared_ptr<EmojiView>& emojiView();
  const std::shared_ptr<UILabel>& statusLabel();
  const std::shared_ptr<UICollectionView>& accessoryBar();
  const std::shared_ptr<UIView>& panel();
  const std::shared_ptr<UIPickerView>& picker();
  const std::shared_ptr<UILabel>& answerLabel();
  const std::shared_ptr<UIButton>& closeButton();

  // Replaces the keys.
  void setRows(std::vector<std::vector<UIButtonPtr>> rows);
  const std::vector<std::vector<UIButtonPtr>>& rows() const { return rows_; }

  void layoutSubviews() override;

 private:
  void build();

  std::shared_ptr<UIView> keys_;
  std::shared_ptr<EmojiView> emoji_;
  std::shared_ptr<UILabel> status_;
  std::shared_ptr<UICollectionView> bar_;
  std::shared_ptr<UIView> panel_;
  std::shared_ptr<UIPickerView> picker_;
  std::shared_ptr<UILabel> answer_;
  std::shared_ptr<UIButton> close_;
  std::vector<std::vector<UIButtonPtr>> rows_;
};
