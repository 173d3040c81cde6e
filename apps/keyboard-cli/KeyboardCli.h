#pragma once

#include <ostream>
#include <string>
#include <vector>

// keyboard-cli: `run [options] [--script FILE | -e STEPS]` plays the host around the principal
// class and runs a script of steps on the real clock; `defaults ...` plays the containing app.
// `args` are the arguments after the program name. Returns the exit status: 0, 2 for an unknown
// step, a name that matches nothing or a bad argument (with a message on `err`), 1 for other
// failures.
int keyboardCliMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Registers the classes a principal class may be made from (the platform's, the emoji view, the
// test keyboard).
void registerKeyboardCliClasses();
