#pragma once

// Registers the keyboard view controller (the principal class the host looks up by name) and,
// through the views' registration, every class the keyboard's nibs name, and installs the view
// extensions. The apps and the keyboard's tests call it once at start; safe to call more than
// once.
void registerKeyboardControllerClasses();
