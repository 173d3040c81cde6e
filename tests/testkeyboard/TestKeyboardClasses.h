#pragma once

// Registers the test keyboard's classes (TestKeyboardViewController, a principal class the tests
// name, and its root view) and those of the libraries beneath them. Safe to call more than once.
void registerTestKeyboardClasses();
