#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UITextDocumentProxy.h"

// The command line of the apps, read alike by keyboard-cli and keyboard-host: an option with a
// value is `--name VALUE` or `--name=VALUE`, one without is `--name`. The options both apps take
// (the screen, the scale, the document, the appearance, the principal class) are read and checked
// here, with the same messages.
class OptionParser {
 public:
  // Checks and keeps a value; returns what is wrong with it, or nothing.
  using Reader = std::function<std::string(const std::string& value)>;

  OptionParser& value(const std::string& name, Reader read);
  OptionParser& flag(const std::string& name, std::function<void()> set);

  // --screen WxH, in points, each side above 0 and at most 10000.
  OptionParser& screen(CGSize& size);
  // --scale S and the like: a number above 0 and at most 10.
  OptionParser& scale(const std::string& name, double& scale);
  // --document "before|after", UTF-8.
  OptionParser& document(std::string& text);
  // --appearance light|dark.
  OptionParser& appearance(UIKeyboardAppearance& appearance);
  // --principal NAME, not empty.
  OptionParser& principal(std::optional<std::string>& name);

  // Reads `args` in order. Returns what is wrong with the first argument that is wrong (an
  // unknown option, a missing or refused value, an argument that is no option), or nothing.
  std::string parse(const std::vector<std::string>& args) const;

 private:
  struct Option {
    std::string name;
    Reader read;                // options with a value
    std::function<void()> set;  // options without
  };
  const Option* find(const std::string& name) const;

  std::vector<Option> options_;
};

// A size written WxH (or WXH) with each side above 0 and at most 10000 points; none otherwise.
std::optional<CGSize> parseScreenSize(const std::string& text);
