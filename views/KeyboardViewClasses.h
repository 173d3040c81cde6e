#pragma once

// Registers the keyboard's view classes (cells, spinner) with the runtime's class registry, so
// that nibs can make them by name, and installs the view extensions. Call it before loading any
// nib of the keyboard; safe to call more than once. Making a view model installs nothing.
void registerKeyboardViewClasses();
