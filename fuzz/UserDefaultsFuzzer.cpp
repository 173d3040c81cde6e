// The settings store reads whatever it finds in place of a settings file without crashing,
// blocking or reading without end, and a change written over it keeps every readable value,
// leaves the damaged entry beside it, writes through no link and leaves no temporary behind.
//
// Input: one byte choosing what is in place of the file (and whether to write), the contents.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFolder.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

enum Entry : std::uint8_t {
  kRegular,           // the contents as the file
  kFifo,              // a FIFO, with no writer
  kLinkToDevZero,     // a link to a device that reads without end
  kDirectory,         // a directory holding the contents
  kLinkToFile,        // a link to a file outside holding the contents
  kLinkedCopy,        // the contents as the file, and <file>.damaged linking outside
  kOversized,         // the contents, then grown past the size limit
  kStaleTemporaries,  // the contents, and temporaries that this process's id left before
  kEntryKinds
};

const fs::path& folder() {
  static const FuzzFolder folder("kb-fuzz-defaults");
  return folder.path();
}

// Equal values; NaN equals NaN, as it is the same setting.
bool same(const std::map<std::string, UserDefaults::Value>& a,
          const std::map<std::string, UserDefaults::Value>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first) return false;
    auto* x = std::get_if<double>(&i->second);
    auto* y = std::get_if<double>(&j->second);
    if (x && y && std::isnan(*x) && std::isnan(*y)) continue;
    if (i->second != j->second) return false;
  }
  return true;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  FUZZ_CHECK(out.good());
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto entry = Entry(data[0] % kEntryKinds);
  const bool change = (data[0] & 0x80) || entry == kStaleTemporaries;
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Only what the previous input may have left is removed: a directory walk per input costs
  // more than the rest.
  const fs::path& root = folder();
  const fs::path dir = root / "settings";
  const fs::path outsideFile = root / "outside";
  const fs::path path = dir / (UserDefaults::fileNameForDomain("fuzz.domain") + ".json");
  auto damaged = path;
  damaged += ".damaged";
  auto secondCopy = damaged;
  secondCopy += ".2";
  std::error_code ec;
  if (::unlink(path.c_str()) != 0 && errno == EISDIR) fs::remove_all(path, ec);
  ::unlink(damaged.c_str());
  ::unlink(secondCopy.c_str());
  fs::create_directory(dir, ec);
  // A link to a settings file outside, or a file that a link in place of the copy would
  // overwrite with the damaged bytes.
  const bool usesOutside = entry == kLinkToFile || entry == kLinkedCopy;
  const std::string outsideText = entry == kLinkToFile ? contents : "not to be overwritten";
  if (usesOutside) write(outsideFile, outsideText);

  switch (entry) {
    case kRegular:
    case kLinkedCopy:
    case kStaleTemporaries:
    case kOversized:
      write(path, contents);
      if (entry == kLinkedCopy) fs::create_symlink(outsideFile, damaged);
      if (entry == kOversized) fs::resize_file(path, (5u << 20) + contents.size());
      if (entry == kStaleTemporaries) {
        for (int n = 0; n < 4; ++n)
          write(dir / (path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(n)),
                contents);
      }
      break;
    case kFifo:
      FUZZ_CHECK(::mkfifo(path.c_str(), 0600) == 0);
      break;
    case kLinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case kDirectory:
      fs::create_directory(path);
      break;
    case kLinkToFile:
      fs::create_symlink(outsideFile, path);
      break;
    case kEntryKinds:
      break;
  }

  UserDefaults defaults("fuzz.domain", dir);
  auto before = defaults.dictionaryRepresentation();
  if (entry != kRegular && entry != kLinkedCopy && entry != kStaleTemporaries)
    FUZZ_CHECK(before.empty());
  (void)defaults.boolForKey("hasFullAccess");
  (void)defaults.stringForKey("k");
  (void)defaults.dataForKey("k");
  if (!change) return 0;

  bool written = defaults.setBool(true, "fuzz.written");
  // A change that is refused waits in this process's memory; the next input starts afresh.
  struct Discard {
    UserDefaults& defaults;
    ~Discard() { defaults.discardUnsavedChanges(); }
  } discard{defaults};
  FUZZ_CHECK(written == (entry != kDirectory));
  if (usesOutside) FUZZ_CHECK(read(outsideFile) == outsideText);
  auto after = UserDefaults("fuzz.domain", dir).dictionaryRepresentation();
  if (written) {
    before["fuzz.written"] = true;
    FUZZ_CHECK(same(after, before));
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(path)));
    // An older copy (here a link) is never replaced: the new one takes the next number.
    if (entry == kLinkedCopy) FUZZ_CHECK(fs::is_symlink(fs::symlink_status(damaged)));
    for (const auto& name : names(dir)) {
      FUZZ_CHECK(name == path.filename().string() || name == damaged.filename().string() ||
                 name == secondCopy.filename().string());
    }
  } else {
    // Seen in memory by every object of the domain, and nothing on disk.
    FUZZ_CHECK(after.size() == 1 && after.count("fuzz.written"));
    FUZZ_CHECK(fs::is_directory(fs::symlink_status(path)));
  }
  return 0;
}
