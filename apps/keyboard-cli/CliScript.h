#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"

// One step of a keyboard-cli script, checked when the script is read.
struct CliStep {
  enum class Kind {
    tap,
    type,
    touch,
    hold,
    option,
    pick,
    pasteboard,
    wait,
    awaitText,
    rotate,
    print,
    screenshot,
  };

  Kind kind = Kind::tap;
  // The step as written, and its position (1 = the first step).
  std::string source;
  int number = 0;
  // tap/hold NAME, option TITLE, pick PICKER, await-text OUTLET, print WHAT, screenshot FILE.
  std::string name;
  // type TEXT, pasteboard TEXT, pick ROW.
  std::string text;
  // hold, wait, await-text.
  double seconds = 0;
  // touch X Y.
  CGPoint point;
  // rotate WxH.
  CGSize size;
};

// A step's command word, what it takes and what it does, for the parser and the help.
struct CliStepSyntax {
  const char* word;
  CliStep::Kind kind;
  const char* arguments;
  const char* meaning;
};
const std::vector<CliStepSyntax>& cliStepSyntax();

// The steps, one a line, and how their values are written.
std::string cliStepsHelp();

// Reads steps separated by ';' or line breaks. A step is a command word and its arguments; an
// argument may be written in double quotes (with \" \\ \n \t), which keeps ';', '#' and spaces
// in it. Lines starting with '#' are comments. Texts (type, pasteboard, tap, option) are the
// rest of the step. On an unknown command or a bad argument returns false with `error` naming
// the step; `steps` then holds nothing.
bool parseCliScript(const std::string& script, std::vector<CliStep>& steps, std::string& error);

// "WxH" with two positive numbers of points.
std::optional<CGSize> parseCliSize(const std::string& text);
// A plain non-negative decimal number of seconds (no more than a day); "80ms" counts in
// milliseconds.
std::optional<double> parseCliSeconds(const std::string& text);
// A finite decimal number.
std::optional<double> parseCliNumber(const std::string& text);
