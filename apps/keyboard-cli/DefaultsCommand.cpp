/*
 * Runs the `defaults read|write|delete` subcommands against one domain's settings file. The domain
 * and its store are set up first; the lock wait is set before the store is made and used. `read`
 * reports a missing file instead of an empty domain. `write` turns the type flag and text into one
 * typed value before storing it. `delete` removes one key or every key, one at a time. Bad
 * arguments exit with 2 through `usage`; a refused write goes through `writeFailed`, which tells a
 * held lock (75) from any other failure (1).
 */
#include "apps/keyboard-cli/DefaultsCommand.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <variant>

#include "apps/keyboard-cli/CliScript.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kUsage =
    "usage: keyboard-cli defaults read DOMAIN [KEY]\n"
    "       keyboard-cli defaults write DOMAIN KEY -bool true|false | -string S | -int N | -float "
    "F\n"
    "       keyboard-cli defaults delete DOMAIN [KEY]\n";

// Renders one stored value as text for `read`. Binary data is shown only by its size, for example
// "<16 bytes>", never by its contents.
std::string describe(const UserDefaults::Value& value) {
  struct Visitor {
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    // std::to_chars with no precision writes the shortest text that reads back as the same double,
    // so 0.1 prints as "0.1" and not as a long rounded expansion.
    std::string operator()(double d) const {
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      (void)ec;
      return std::string(buf, end);
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const UserDefaults::Data& d) const {
      return "<" + std::to_string(d.size()) + " bytes>";
    }
  };
  return std::visit(Visitor{}, value);
}

// How long a change waits for another program's write to finish before the settings are
// reported busy.
constexpr auto kLockWait = std::chrono::seconds(2);
// The exit status for busy settings: a temporary failure, worth trying again.
constexpr int kBusy = 75;

// Explains a change that could not be written; the store has said why on standard error.
int writeFailed(std::ostream& err, const UserDefaults& defaults) {
  // A held lock gets its own message and status so a caller can tell "try again" apart from a
  // write that failed for good.
  if (defaults.lastWriteFoundTheLockHeld()) {
    err << "keyboard-cli defaults: the settings are busy: another program has held the lock on "
        << defaults.filePath().parent_path().string() << " for "
        << std::chrono::duration_cast<std::chrono::seconds>(kLockWait).count()
        << " s; the change was not made, try again\n";
    return kBusy;
  }
  err << "keyboard-cli defaults: could not write " << defaults.filePath().string() << "\n";
  return 1;
}

int usage(std::ostream& err, const std::string& what) {
  err << "keyboard-cli defaults: " << what << "\n" << kUsage;
  return 2;
}
}  // namespace

// The first two arguments are always the command and the domain, so `args.size() < 2` is checked
// before either is read.
int runDefaultsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return usage(err, "a command and a domain are needed");
  const std::string& command = args[0];
  const std::string& domain = args[1];
  if (domain.empty()) return usage(err, "the domain is empty");
  // A change made here is either written or reported, never left for later.
  UserDefaults::setLockWait(kLockWait, UserDefaults::WhenBusy::refuse);
  UserDefaults defaults(domain, UserDefaults::defaultsDirectory());

  if (command == "read") {
    if (args.size() > 3) return usage(err, "read takes a domain and at most one key");
    std::error_code ec;
    // If the existence check itself fails, `exists` returns false and the failure is reported as a
    // missing domain.
    if (!std::filesystem::exists(defaults.filePath(), ec)) {
      err << "keyboard-cli defaults: the domain " << domain << " does not exist (no "
          << defaults.filePath().string() << ")\n";
      return 1;
    }
    // With no key, every key is printed one per line as "key = value"; a file with no keys prints
    // nothing and still exits 0.
    if (args.size() == 2) {
      for (const auto& [key, value] : defaults.dictionaryRepresentation())
        out << key << " = " << describe(value) << "\n";
      return 0;
    }
    auto value = defaults.objectForKey(args[2]);
    if (!value) {
      err << "keyboard-cli defaults: " << domain << " has no value for " << args[2] << "\n";
      return 1;
    }
    out << describe(*value) << "\n";
    return 0;
  }

  if (command == "write") {
    if (args.size() != 5) return usage(err, "write takes a domain, a key, a type and a value");
    const std::string& key = args[2];
    const std::string& type = args[3];
    const std::string& text = args[4];
    if (key.empty()) return usage(err, "the key is empty");
    UserDefaults::Value value;
    if (type == "-bool") {
      // Both spellings are taken: "true", "YES" and "1" mean true, and "false", "NO" and "0" mean
      // false. Any other text, such as "yes" in lower case, is a usage error.
      if (text == "true" || text == "YES" || text == "1") {
        value = true;
      } else if (text == "false" || text == "NO" || text == "0") {
        value = false;
      } else {
        return usage(err, "-bool takes true or false, not '" + text + "'");
      }
    } else if (type == "-string") {
      value = text;
    } else if (type == "-int") {
      std::int64_t n = 0;
      // from_chars takes an optional minus sign but no '+' and no spaces, and the whole text must
      // be used. "12x" stops early and "99999999999999999999" overflows an int64; both are
      // rejected.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return usage(err, "-int takes a whole number, not '" + text + "'");
      value = n;
    } else if (type == "-float") {
      // The float text goes through the script's number parser, so it follows the same rule as
      // script numbers: a finite decimal.
      auto d = parseCliNumber(text);
      if (!d) return usage(err, "-float takes a number, not '" + text + "'");
      value = *d;
    } else {
      return usage(err, "unknown type '" + type + "'");
    }
    if (!defaults.setObject(value, key)) return writeFailed(err, defaults);
    return 0;
  }

  if (command == "delete") {
    if (args.size() > 3) return usage(err, "delete takes a domain and at most one key");
    // All keys are collected before any is removed. The first removal that fails stops the loop,
    // and keys removed before it stay removed. Naming a key the domain does not hold is not
    // checked here.
    std::vector<std::string> keys;
    if (args.size() == 3) {
      keys.push_back(args[2]);
    } else {
      for (const auto& [key, value] : defaults.dictionaryRepresentation()) keys.push_back(key);
    }
    for (const auto& key : keys) {
      if (!defaults.removeObjectForKey(key)) return writeFailed(err, defaults);
    }
    return 0;
  }
  return usage(err, "unknown command '" + command + "'");
}
