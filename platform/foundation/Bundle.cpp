/*
 * Finds the program's resource directory and serves Info.json keys, resource paths and localized
 * strings from it. Bundle::main builds one shared instance. Info.json is read on first use and
 * kept, and each string table is parsed on its first lookup and kept by name; an absent table is
 * kept as an empty one. A missing Info.json or an unreadable file stops through programmingError.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/TextUtils.h"
#include "platform/runtime/ProgrammingError.h"

#ifndef KB_RESOURCES_DIR
#define KB_RESOURCES_DIR ""
#endif

namespace {
// On failure the empty path makes the caller's "resources" lookup relative to the working
// directory.
std::filesystem::path executableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// A non-empty KEYBOARD_RESOURCES_DIR is taken without checking. Next comes a resources directory
// beside the binary, used only if it holds Info.json. Otherwise the compiled-in directory is used,
// which is empty unless KB_RESOURCES_DIR was defined.
std::filesystem::path findResources() {
  if (const char* env = std::getenv("KEYBOARD_RESOURCES_DIR"); env && *env) return env;
  auto beside = executableDir() / "resources";
  if (std::filesystem::exists(beside / "Info.json")) return beside;
  return KB_RESOURCES_DIR;
}

// Info and the string tables are small; a larger file is refused before it is read whole, and
// only a regular file is read at all.
constexpr std::size_t kMaxResourceBytes = std::size_t(1) << 20;

}  // namespace

Bundle& Bundle::main() {
  // The instance is allocated once and never deleted, so it stays usable during static
  // destruction; its directory is fixed at the first call.
  static Bundle* bundle = new Bundle(findResources());
  return *bundle;
}

Bundle::Bundle(std::filesystem::path resourcesPath) : path_(std::move(resourcesPath)) {}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& ext) const {
  // An empty extension uses the name as is; a path is returned only when something of any kind
  // exists there.
  auto p = path_ / (ext.empty() ? name : name + "." + ext);
  if (std::filesystem::exists(p)) return p;
  return std::nullopt;
}

const nlohmann::json& Bundle::infoDictionary() const {
  if (!info_) {
    auto p = path_ / "Info.json";
    std::string error;
    auto text = readRegularFile(p, kMaxResourceBytes, error);
    // Checking for the file only after the read fails separates a missing Info.json from one that
    // is present but unreadable, too large or not regular.
    if (!text && !std::filesystem::exists(p))
      programmingError("the bundle has no Info.json (looked in " + path_.string() + ")");
    if (!text) programmingError("cannot read " + p.string() + ": " + error);
    // Parsing without exceptions gives a discarded value on bad JSON, which is reported the same
    // way as a top level that is not an object.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      programmingError(p.string() + " is not a JSON object");
    }
    info_ = std::make_shared<const nlohmann::json>(std::move(parsed));
  }
  return *info_;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  const auto& info = infoDictionary();
  auto it = info.find(key);
  if (it == info.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string Bundle::bundleIdentifier() const {
  return objectForInfoDictionaryKey("CFBundleIdentifier").value_or("");
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
  auto t = tables_.find(table);
  if (t == tables_.end()) {
    std::map<std::string, std::string> entries;
    auto p = path_ / (table + ".strings");
    std::string error;
    // Because the error code is passed, a failed existence check counts as the table being absent.
    std::error_code ec;
    // A table that is not there has no translations; one that is there but cannot be read is
    // a broken bundle.
    if (std::filesystem::exists(p, ec)) {
      auto text = readRegularFile(p, kMaxResourceBytes, error);
      if (!text) programmingError("cannot read " + p.string() + ": " + error);
      // Entries are stored as they parse, so a table with an error keeps the entries before it;
      // the error is only printed.
      if (!parseStringsFile(*text, entries, error)) {
        std::printf("%s.strings: %s\n", table.c_str(), error.c_str());
      }
    }
    t = tables_.emplace(table, std::move(entries)).first;
  }
  auto e = t->second.find(key);
  if (e != t->second.end()) return e->second;
  // With no translation, the given value is returned, or the key when the value is empty: a
  // missing "Done" with no value gives "Done".
  return value.empty() ? key : value;
}

namespace {
struct StringsParser {
  const std::string& s;
  std::size_t i = 0;
  int line = 1;

  // Counts newlines, including those jumped over inside block comments, so that errors name the
  // right line; an unterminated block comment consumes the rest of the text.
  void skipSpaceAndComments() {
    while (i < s.size()) {
      char c = s[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (s.compare(i, 2, "//") == 0) {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (s.compare(i, 2, "/*") == 0) {
        auto end = s.find("*/", i + 2);
        for (std::size_t k = i; k < std::min(end, s.size()); ++k) line += s[k] == '\n';
        i = end == std::string::npos ? s.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // The hex digits (up to four) of a \u or \U escape whose letter was just read.
  unsigned hexDigits() {
    unsigned cp = 0;
    for (int n = 0; n < 4 && i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]));
         ++n, ++i) {
      char c = s[i];
      cp = cp * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return cp;
  }

  // A \u or \U escape, its letter just read: UTF-16 code units, so a character outside the
  // basic plane is written as a high and a low surrogate escape, which are combined here. A
  // surrogate without its partner names no character.
  bool unicodeEscape(std::string& out, std::string& error) {
    std::size_t start = i - 2;
    unsigned cp = hexDigits();
    auto bad = [&](std::size_t from, std::size_t to) {
      error = "line " + std::to_string(line) + ": bad escape " + s.substr(from, to - from);
      return false;
    };
    if (cp >= 0xDC00 && cp <= 0xDFFF) return bad(start, i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::size_t end = i;
      if (i + 1 >= s.size() || s[i] != '\\' || (s[i + 1] != 'u' && s[i + 1] != 'U'))
        return bad(start, end);
      i += 2;
      unsigned low = hexDigits();
      if (low < 0xDC00 || low > 0xDFFF) {
        i = end;
        return bad(start, end);
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, cp);
    return true;
  }

  bool quoted(std::string& out, std::string& error) {
    if (i >= s.size() || s[i] != '"') {
      error = "line " + std::to_string(line) + ": expected a quoted string";
      return false;
    }
    ++i;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\n') ++line;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character leaves the loop, and the check below then reports the
      // string as unterminated.
      if (i >= s.size()) break;
      char e = s[i++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'U':
        case 'u':
          if (!unicodeEscape(out, error)) return false;
          break;
        default:
          out += e;
      }
    }
    if (i >= s.size()) {
      error = "line " + std::to_string(line) + ": unterminated string";
      return false;
    }
    ++i;
    return true;
  }
};
}  // namespace

// Reads entries of the form "key" = "value"; until the end of the text, and text with only
// comments succeeds with nothing added. A repeated key keeps its last value. The first error stops
// parsing, and the earlier entries stay in `out`.
bool parseStringsFile(const std::string& text, std::map<std::string, std::string>& out,
                      std::string& error) {
  StringsParser p{text};
  for (;;) {
    p.skipSpaceAndComments();
    if (p.i >= text.size()) return true;
    std::string key, value;
    if (!p.quoted(key, error)) return false;
    p.skipSpaceAndComments();
    if (p.i >= text.size() || text[p.i] != '=') {
      error = "line " + std::to_string(p.line) + ": expected '='";
      return false;
    }
    ++p.i;
    p.skipSpaceAndComments();
    if (!p.quoted(value, error)) return false;
    p.skipSpaceAndComments();
    if (p.i >= text.size() || text[p.i] != ';') {
      error = "line " + std::to_string(p.line) + ": expected ';'";
      return false;
    }
    ++p.i;
    out[key] = value;
  }
}
