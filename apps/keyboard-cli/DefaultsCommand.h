#pragma once

#include <ostream>
#include <string>
#include <vector>

// `defaults read|write|delete DOMAIN [KEY] [-bool true|false | -string S | -int N | -float F]`:
// the containing app's side of the settings. `args` starts after the word "defaults". Returns
// the exit status: 0, 1 when a key is missing or a file cannot be written, 2 on bad arguments.
int runDefaultsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
