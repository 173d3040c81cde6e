#pragma once

// Registers the keyboard's view classes (the keyboard view, cells, spinner) and those of the
// libraries beneath them (the model, the emoji view, the view system) with the runtime's class
// registry, so that nibs can make them by name, and installs the view extensions. Programs call
// it once at start, before loading any nib of the keyboard; safe to call more than once. Making
// a view model installs nothing.
void registerKeyboardViewClasses();
