#pragma once

#include "platform/uikit/UIView.h"

// Holds the key pop-up (balloon and letter) above everything else in the keyboard's main view;
// made once per view model and shown, moved and hidden for each key. Its subviews stay at their
// frames, so a new letter lays out this view alone, never the keyboard's constraints.
class KeyPopUpOverlay : public UIView {
 public:
  bool layoutDependsOnSubviewSizes() const override { return false; }
};
