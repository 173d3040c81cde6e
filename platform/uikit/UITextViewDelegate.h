#pragma once

#include <string>

#include "platform/foundation/NSRange.h"

class UITextView;

// Hears about a text view's editing and may veto its changes. Every member is optional. Held
// weakly by the text view.
class UITextViewDelegate {
 public:
  virtual ~UITextViewDelegate() = default;

  virtual bool textViewShouldBeginEditing(UITextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidBeginEditing(UITextView& textView) { (void)textView; }
  virtual bool textViewShouldEndEditing(UITextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidEndEditing(UITextView& textView) { (void)textView; }
  // Before typing changes the text: `range` (UTF-16 units) is to become `text`.
  virtual bool textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                               const std::string& text) {
    (void)textView;
    (void)range;
    (void)text;
    return true;
  }
  // After typing changed the text (not sent for text set in code).
  virtual void textViewDidChange(UITextView& textView) { (void)textView; }
};
