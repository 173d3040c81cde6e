#pragma once

// Registers the keyboard model's classes (the view model) and those of the libraries beneath it
// (the view system, the emoji view) with the runtime's class registry. Safe to call more than
// once.
void registerKeyboardModelClasses();
