#pragma once

#include <ostream>
#include <string>
#include <vector>

// keyboard-cli: `run [options] [--script FILE | -e STEPS]` plays the host around the principal
// class and runs a script of steps on the real clock; `defaults ...` plays the containing app.
// `args` are the arguments after the program name. Returns the exit status: 0, 2 for an unknown
// step, a name that matches nothing or a bad argument (with a message on `err`), 1 for other
// failures. The principal class is looked up by name: the program registers the classes it may
// be made from before calling this.
int keyboardCliMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
