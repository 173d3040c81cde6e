#pragma once

// Registers the keyboard model's classes (the view model) and those of the view system beneath
// it with the runtime's class registry. Safe to call more than once.
void registerKeyboardModelClasses();
