#pragma once

// Process-wide keyboard metrics. Read and written on the main thread only.
class KeyboardUtilities {
 public:
  // The one instance, made on first use.
  static KeyboardUtilities& shared();

  // The keyboard's width in points; 0 until the controller first stores its view's width.
  // Key sizes derive from it afresh at every use.
  double screenWidth = 0;

  KeyboardUtilities(const KeyboardUtilities&) = delete;
  KeyboardUtilities& operator=(const KeyboardUtilities&) = delete;

 private:
  KeyboardUtilities() = default;
};
