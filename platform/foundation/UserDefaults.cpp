#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSONDepth.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopMain.h"
#include "platform/foundation/TextUtils.h"
#include "platform/runtime/ProgrammingError.h"

KB_DEFINE_ABSTRACT_CLASS(UserDefaults, NSObject, [](ClassInfo&) {})

using json = nlohmann::json;

namespace {

constexpr const char* kTypeTag = "$type";

// --- base64 -------------------------------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t chunk = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < size) chunk |= std::uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < size) chunk |= bytes[i + 2];
    out += kBase64[(chunk >> 18) & 63];
    out += kBase64[(chunk >> 12) & 63];
    out += i + 1 < size ? kBase64[(chunk >> 6) & 63] : '=';
    out += i + 2 < size ? kBase64[chunk & 63] : '=';
  }
  return out;
}

std::optional<UserDefaults::Data> base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  UserDefaults::Data out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t chunk = 0;
    for (int k = 0; k < 4; ++k) {
      int v = k >= 4 - pad ? 0 : value(text[i + k]);
      if (v < 0) return std::nullopt;
      chunk = chunk << 6 | std::uint32_t(v);
    }
    out.push_back(std::uint8_t(chunk >> 16));
    if (pad < 2) out.push_back(std::uint8_t(chunk >> 8));
    if (pad < 1) out.push_back(std::uint8_t(chunk));
  }
  return out;
}

// --- values <-> JSON
// ------------------------------------------------------------------------------

// Values keep their type in the file: booleans, integers, floating-point numbers and strings are
// plain JSON; data, strings that are not UTF-8 and non-finite numbers carry a type tag.
json encodeValue(const UserDefaults::Value& value) {
  struct Visitor {
    json operator()(bool v) const { return v; }
    json operator()(std::int64_t v) const { return v; }
    json operator()(double v) const {
      if (std::isfinite(v)) return v;
      return {{kTypeTag, "double"}, {"value", std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"}};
    }
    json operator()(const std::string& v) const {
      if (isValidUtf8(v)) return v;
      return {{kTypeTag, "string"},
              {"base64", base64Encode(reinterpret_cast<const std::uint8_t*>(v.data()), v.size())}};
    }
    json operator()(const UserDefaults::Data& v) const {
      return {{kTypeTag, "data"}, {"base64", base64Encode(v.data(), v.size())}};
    }
  };
  return std::visit(Visitor{}, value);
}

std::optional<UserDefaults::Value> decodeValue(const json& j) {
  switch (j.type()) {
    case json::value_t::boolean:
      return j.get<bool>();
    case json::value_t::number_integer:
      return j.get<std::int64_t>();
    case json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(u);
      return double(u);
    }
    case json::value_t::number_float:
      return j.get<double>();
    case json::value_t::string:
      return j.get<std::string>();
    case json::value_t::object: {
      auto tag = j.find(kTypeTag);
      if (tag == j.end() || !tag->is_string()) return std::nullopt;
      const auto& type = tag->get_ref<const std::string&>();
      if (type == "data" || type == "string") {
        auto b = j.find("base64");
        if (b == j.end() || !b->is_string()) return std::nullopt;
        auto bytes = base64Decode(b->get<std::string>());
        if (!bytes) return std::nullopt;
        if (type == "data") return *bytes;
        return std::string(bytes->begin(), bytes->end());
      }
      if (type == "double") {
        auto v = j.find("value");
        if (v == j.end() || !v->is_string()) return std::nullopt;
        const auto& s = v->get_ref<const std::string&>();
        if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<double>::infinity();
        if (s == "-inf") return -std::numeric_limits<double>::infinity();
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;  // a kind this store does not write; left as it is
  }
}

std::optional<double> parseNumber(const std::string& s) {
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (*end != '\0') return std::nullopt;
  return v;
}

std::int64_t clampToInteger(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string lowercase(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// --- files
// ----------------------------------------------------------------------------------------

// Standard error: a program's own output (a value it reads out, say) stays clean.
void diagnostic(const std::string& line) {
  std::fprintf(stderr, "UserDefaults: %s\n", line.c_str());
  std::fflush(stderr);
}

// A write past the file-size limit must fail with EFBIG, not end the process: SIGXFSZ is ignored
// unless the program has a handler of its own.
void ignoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO)) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
  });
}

std::string errnoText(int err) {
  return std::strerror(err);
}

std::string bundleIdentifier() {
  static const std::string id = Bundle::main().bundleIdentifier();
  return id;
}

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return std::filesystem::temp_directory_path();
}

// A settings file nests no deeper than this; anything deeper is damage, and is never recursed
// into (copying or writing a value recurses).
constexpr std::size_t kMaxDepth = 64;
// Settings are small; a larger file is not read at all.
constexpr off_t kMaxFileBytes = off_t(4) << 20;

enum class EntryKind { regular, directory, symlink, other };

struct FileContents {
  bool exists = false;
  EntryKind kind = EntryKind::regular;
  bool oversized = false;
  std::string text;
  int error = 0;  // errno of a failed read
};

// One member per line and each value compact, so the file's size does not grow with the depth
// of what it holds.
std::string serialize(const json& document) {
  if (document.empty()) return "{}\n";
  std::string text = "{\n";
  bool first = true;
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (!first) text += ",\n";
    first = false;
    text += "  " + json(it.key()).dump() + ": " + it.value().dump();
  }
  return text + "\n}\n";
}

std::string randomSuffix() {
  thread_local std::mt19937_64 engine{(std::uint64_t(std::random_device{}()) << 32) ^
                                      std::random_device{}()};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(engine()));
  return hex;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

// --- the store
// ------------------------------------------------------------------------------------

namespace {
std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<UserDefaults>& standardInstance() {
  static std::shared_ptr<UserDefaults> instance;
  return instance;
}
}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
  std::lock_guard lock(standardMutex());
  auto& instance = standardInstance();
  if (!instance) {
    auto id = bundleIdentifier();
    if (id.empty())
      programmingError("Info.json has no CFBundleIdentifier for the standard defaults");
    instance = std::make_shared<UserDefaults>(id, defaultsDirectory());
  }
  return instance;
}

void UserDefaults::resetStandardUserDefaults() {
  std::shared_ptr<UserDefaults> dropped;
  std::lock_guard lock(standardMutex());
  dropped.swap(standardInstance());
}

std::shared_ptr<UserDefaults> UserDefaults::initWithSuiteName(const std::string& suiteName) {
  if (suiteName.empty() || suiteName == bundleIdentifier()) return nullptr;
  return std::make_shared<UserDefaults>(suiteName, defaultsDirectory());
}

std::filesystem::path UserDefaults::defaultsDirectory() {
  if (const char* dir = std::getenv("KEYBOARD_DEFAULTS_DIR"); dir && *dir) return dir;
  auto id = bundleIdentifier();
  std::string folder = id.empty() ? std::string("defaults") : fileNameForDomain(id);
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / folder;
  }
  return homeDirectory() / ".config" / folder;
}

std::string UserDefaults::fileNameForDomain(const std::string& domain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    auto c = static_cast<unsigned char>(domain[i]);
    bool plain = std::isalnum(c) || c == '-' || c == '_' || (c == '.' && i > 0);
    if (plain && c < 0x80) {
      name += char(c);
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  // Keep well inside the file-name limit; the hash keeps long names apart.
  constexpr std::size_t kMaxName = 200;
  if (name.size() > kMaxName) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : domain) hash = (hash ^ c) * 1099511628211ull;
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    name = name.substr(0, kMaxName - 17) + suffix;
  }
  return name;
}

namespace {
// What to do with a damaged file when the next change replaces it.
enum class Keep {
  nothing,  // an empty file holds nothing to keep
  copy,     // its bytes, written to <file>.damaged
  move,     // the entry itself, renamed to <file>.damaged (a link, a FIFO, a file too large)
  cannot,   // a directory, or a file that cannot be opened or read (permissions, I/O): it is
            // no damage and stays untouched; changes cannot be written while it is there
};

struct Loaded {
  json object = json::object();
  bool damaged = false;  // present, but not a JSON object that can be used
  Keep keep = Keep::nothing;
  std::string reason;
};

Loaded parseContents(const FileContents& file) {
  Loaded out;
  if (!file.exists) return out;
  out.damaged = true;
  out.keep = Keep::move;
  if (file.kind == EntryKind::directory) {
    out.keep = Keep::cannot;
    out.reason = "is a directory, not a settings file";
    return out;
  }
  if (file.kind == EntryKind::symlink) {
    out.reason = "is a symbolic link, which is not followed";
    return out;
  }
  if (file.kind == EntryKind::other) {
    out.reason = "is not a regular file";
    return out;
  }
  if (file.oversized) {
    out.reason = "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return out;
  }
  if (file.error != 0) {
    out.keep = Keep::cannot;
    out.reason = "cannot be read (" + errnoText(file.error) + "), which is no damage";
    return out;
  }
  out.keep = Keep::copy;
  if (file.text.empty()) {
    out.keep = Keep::nothing;
    out.reason = "the file is empty";
    return out;
  }
  if (nestsDeeperThan(file.text, kMaxDepth)) {
    out.reason = "the file is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return out;
  }
  try {
    auto parsed = json::parse(file.text);
    if (!parsed.is_object()) {
      out.reason = "the file holds no JSON object";
      return out;
    }
    out.object = std::move(parsed);
    out.damaged = false;
    out.keep = Keep::nothing;
  } catch (const json::exception& e) {
    out.reason = std::string("the file is not valid JSON (") + e.what() + ")";
  }
  return out;
}

// Damaged files are kept as <file>.damaged, then <file>.damaged.2, .3 and so on, each one past
// the highest number there, so that the numbers go from the oldest copy to the newest and a
// copy never replaces an older one.
constexpr int kMaxDamagedCopies = 100;

std::filesystem::path damagedName(const std::filesystem::path& path, int number) {
  auto copy = path;
  copy += ".damaged";
  if (number > 1) copy += "." + std::to_string(number);
  return copy;
}

// The numbers of the names that hold a damaged copy (or anything else), lowest first.
std::vector<int> damagedNumbers(const std::filesystem::path& path) {
  std::vector<int> numbers;
  for (int number = 1; number <= kMaxDamagedCopies; ++number) {
    struct stat st {};
    if (::lstat(damagedName(path, number).c_str(), &st) == 0 || errno != ENOENT)
      numbers.push_back(number);
  }
  return numbers;
}

// Where the next damaged copy goes: one past the highest number, or, once the last number is
// taken, one past the copies renumbered from 1 (after the oldest is dropped when all are taken).
struct DamagedSlot {
  std::filesystem::path name;
  bool renumbers = false;
  bool dropsOldest = false;
};
DamagedSlot nextDamagedSlot(const std::filesystem::path& path) {
  auto numbers = damagedNumbers(path);
  if (numbers.empty()) return {damagedName(path, 1)};
  if (numbers.back() < kMaxDamagedCopies) return {damagedName(path, numbers.back() + 1)};
  bool full = int(numbers.size()) >= kMaxDamagedCopies;
  int next = full ? kMaxDamagedCopies : int(numbers.size()) + 1;
  return {damagedName(path, next), true, full};
}

// The one line that reports a damaged file, when it is read or when a change replaces it.
std::string damageNotice(const std::filesystem::path& path, const Loaded& loaded, bool writing) {
  auto slot = nextDamagedSlot(path);
  std::string copy = slot.name.filename().string();
  if (slot.dropsOldest) copy += " (dropping the oldest copy)";
  std::string line = path.string() + ": " + loaded.reason;
  switch (loaded.keep) {
    case Keep::nothing:
      return line + (writing ? "; replacing it" : "; reading it as empty");
    case Keep::copy:
      return line + (writing
                         ? "; replacing it and keeping a copy in " + copy
                         : "; reading it as empty (the next change keeps a copy in " + copy + ")");
    case Keep::move:
      return line + (writing ? "; moving it to " + copy + " and writing a new file"
                             : "; reading it as empty (the next change moves it to " + copy + ")");
    case Keep::cannot:
      return line + (writing ? "; it is left as it is, and the change is refused (kept in memory "
                               "until the file can be written)"
                             : "; reading it as empty and leaving it as it is; changes are "
                               "refused (kept in memory) while it is there");
  }
  return line;
}

template <class Identity>
void fillIdentity(Identity& identity, const struct stat& st) {
  identity.dev = st.st_dev;
  identity.ino = st.st_ino;
  identity.size = st.st_size;
  identity.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

// Reads the file only when it is a regular file of bounded size: the last component is not
// followed, and nothing else is opened (a FIFO would block, a device read without end).
template <class Identity>
FileContents readFile(const std::filesystem::path& path, Identity& identity) {
  FileContents out;
  identity = Identity{};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      out.exists = true;
      out.error = errno;
    }
    return out;
  }
  out.exists = true;
  fillIdentity(identity, st);
  out.kind = kindOf(st.st_mode);
  if (out.kind != EntryKind::regular) return out;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      out.exists = false;  // removed since
    } else if (errno == ELOOP) {
      out.kind = EntryKind::symlink;  // replaced by a link since
    } else {
      out.error = errno;
    }
    return out;
  }
  if (::fstat(fd.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  fillIdentity(identity, st);
  out.kind = kindOf(st.st_mode);
  if (out.kind != EntryKind::regular) return out;
  if (st.st_size > kMaxFileBytes) {
    out.oversized = true;
    return out;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = errno;
      return out;
    }
    if (n == 0) break;
    out.text.append(buffer, std::size_t(n));
    if (out.text.size() > std::size_t(kMaxFileBytes)) {  // it grew while being read
      out.oversized = true;
      out.text.clear();
      return out;
    }
  }
  return out;
}

template <class Identity>
bool statFile(const std::filesystem::path& path, Identity& identity) {
  identity = Identity{};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  fillIdentity(identity, st);
  return true;
}

// Temporaries are named <file>.tmp-<pid>-<hex>.
std::string temporaryPrefix(const std::filesystem::path& path) {
  return path.filename().string() + ".tmp-";
}

// Creates a temporary beside `path` that no other writer can have: a random name, created
// exclusively, tried again on a collision.
int createTemporary(const std::filesystem::path& path, std::filesystem::path& name) {
  for (int attempt = 0;; ++attempt) {
    name = path.parent_path() /
           (temporaryPrefix(path) + std::to_string(::getpid()) + "-" + randomSuffix());
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST || attempt == 16) return fd;
  }
}

// Removes the temporaries that writers of `path` left when they died during a write. Called with
// the folder locked, so none of this process's own is being written.
void removeStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = temporaryPrefix(path);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash + 1 == name.size()) continue;
    auto digits = std::string_view(name).substr(prefix.size(), dash - prefix.size());
    auto rest = std::string_view(name).substr(dash + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        rest.find_first_not_of("0123456789abcdef") != std::string_view::npos)
      continue;
    pid_t pid = pid_t(std::stol(std::string(digits)));
    bool dead = pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
    if (dead) ::unlink(it->path().c_str());
  }
}

// Renames `from` to `to` unless `to` exists.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without that rename: a hard link refuses to replace as well.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Frees the names past the copies once the last number is taken: when every name holds a copy,
// the oldest that can be removed is dropped (a directory put there is left alone); then the rest
// are renumbered from 1 in their order. Reports what it dropped or renamed.
void makeRoomForADamagedCopy(const std::filesystem::path& path) {
  auto numbers = damagedNumbers(path);
  if (numbers.empty() || numbers.back() < kMaxDamagedCopies) return;
  std::string dropped;
  if (int(numbers.size()) >= kMaxDamagedCopies) {
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
      auto name = damagedName(path, *it);
      if (::unlink(name.c_str()) == 0) {
        dropped = name.filename().string();
        numbers.erase(it);
        break;
      }
    }
  }
  int next = 1;
  int moved = 0;
  for (int number : numbers) {
    if (number != next) {
      if (!renameNoReplace(damagedName(path, number), damagedName(path, next))) break;
      ++moved;
    }
    ++next;
  }
  if (dropped.empty() && moved == 0) return;
  std::string line = path.string() + ": every name up to " +
                     damagedName(path, kMaxDamagedCopies).filename().string() +
                     " held a damaged copy; ";
  if (!dropped.empty()) line += "dropped the oldest, " + dropped + ", and ";
  diagnostic(line + "renumbered the others from " + damagedName(path, 1).filename().string() +
             " (oldest) to " + damagedName(path, next - 1).filename().string() + " (newest)");
}

// Keeps the damaged file under the name one past the highest copy. Nothing is replaced and
// nothing is written through a link: the name is taken by a rename that refuses to replace, or
// by a hard link of a finished temporary.
bool keepDamaged(const std::filesystem::path& path, const FileContents& file, Keep keep,
                 std::string& error) {
  std::filesystem::path tmp;
  if (keep == Keep::copy) {
    Fd out(createTemporary(path, tmp));
    auto fail = [&](const std::string& what) {
      error = what + " a copy: " + errnoText(errno);
      if (out.get() >= 0) ::unlink(tmp.c_str());
      return false;
    };
    if (out.get() < 0) return fail("create");
    if (!writeAll(out.get(), file.text) || ::fsync(out.get()) != 0) return fail("write");
    if (::close(out.release()) != 0) {
      error = "write a copy: " + errnoText(errno);
      ::unlink(tmp.c_str());
      return false;
    }
  }
  makeRoomForADamagedCopy(path);
  // Another program may take a name meanwhile; then the next one is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto numbers = damagedNumbers(path);
    int number = numbers.empty() ? 1 : numbers.back() + 1;
    if (number > kMaxDamagedCopies) break;
    auto copy = damagedName(path, number);
    bool kept =
        keep == Keep::move ? renameNoReplace(path, copy) : ::link(tmp.c_str(), copy.c_str()) == 0;
    if (kept) {
      if (!tmp.empty()) ::unlink(tmp.c_str());
      return true;
    }
    if (errno != EEXIST) {
      error = (keep == Keep::move ? "rename to " : "link to ") + copy.filename().string() + ": " +
              errnoText(errno);
      if (!tmp.empty()) ::unlink(tmp.c_str());
      return false;
    }
  }
  error = "every name up to " + damagedName(path, kMaxDamagedCopies).filename().string() +
          " is taken, and none holds a copy that can be dropped";
  if (!tmp.empty()) ::unlink(tmp.c_str());
  return false;
}

// --- the lock and the changes that wait for it --------------------------------------------------

std::atomic<std::int64_t> lockWaitMs{5};
std::atomic<bool> refuseWhenBusy{false};
constexpr auto kFirstRetry = std::chrono::milliseconds(50);
constexpr auto kLastRetry = std::chrono::milliseconds(2000);
// How long the process's exit waits, in all, for the lock to write what is still kept.
constexpr auto kExitWait = std::chrono::milliseconds(1000);

enum class LockResult { taken, held, failed };

// Takes the folder's lock without blocking: tried again every half millisecond until `wait`
// has passed, so that a holder that never lets go (a stopped process) costs at most `wait`.
LockResult lockFolder(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::taken;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LockResult::failed;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return LockResult::held;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::microseconds(500)));
  }
}

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class Outcome { written, lockHeld, tooLarge, failed };
}  // namespace

struct UserDefaultsStore {
  UserDefaultsStore(std::filesystem::path directory, std::filesystem::path path)
      : directory(std::move(directory)), path(std::move(path)) {}

  const std::filesystem::path directory;
  const std::filesystem::path path;
  std::mutex mutex;
  // The file's contents as last read.
  json onDisk = json::object();
  std::optional<FileIdentity> loaded;
  std::optional<FileIdentity> reportedDamage;
  // Changes that could not be written yet (none = removal), laid over the file's contents.
  std::map<std::string, std::optional<json>> unsaved;
  std::atomic<bool> hasUnsaved{false};
  // The last write found the lock held by another process; a retry is scheduled.
  bool lockHeld = false;
  // The last write found the lock held (whether its change was kept or refused).
  bool lastWriteLockHeld = false;
  RunLoop::TimerId retryTimer = 0;
  std::chrono::milliseconds retryDelay = kFirstRetry;
  // Size of the file that a refused write would have made (Outcome::tooLarge).
  std::size_t refusedSize = 0;

  void setUnsaved(const std::string& key, std::optional<json> value) {
    unsaved[key] = std::move(value);
    hasUnsaved = true;
  }
  void clearUnsaved() {
    unsaved.clear();
    hasUnsaved = false;
  }
};

namespace {
using Store = UserDefaultsStore;

// Every file's store, by path: objects of one domain share it. A store that no object uses and
// that keeps nothing unsaved is dropped.
struct Stores {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Store>> byPath;
};
Stores& stores() {
  static Stores* all = new Stores();  // never destroyed: the exit's write goes through it
  return *all;
}

std::shared_ptr<Store> storeFor(const std::filesystem::path& directory,
                                const std::filesystem::path& path) {
  auto& all = stores();
  std::lock_guard lock(all.mutex);
  auto& slot = all.byPath[path.string()];
  if (!slot) {
    if (all.byPath.size() > 64) {
      std::erase_if(all.byPath, [](const auto& entry) {
        return entry.second && entry.second.use_count() == 1 && !entry.second->hasUnsaved;
      });
    }
    // erase_if may not have kept `slot` valid; look it up again.
    auto& fresh = all.byPath[path.string()];
    if (!fresh) fresh = std::make_shared<Store>(directory, path);
    return fresh;
  }
  return slot;
}

// Writes the store's changes over the file as it is now. Requires the store's mutex held.
Outcome writeStore(Store& s, bool createFolder, std::chrono::milliseconds wait) {
  ignoreFileSizeSignal();
  // Settings are small and rarely written: re-read under the folder lock and write it all.
  if (createFolder) {
    std::error_code ec;
    std::filesystem::create_directories(s.directory, ec);
    if (ec) {
      diagnostic("cannot create " + s.directory.string() + ": " + ec.message() +
                 "; the change is kept in memory");
      return Outcome::failed;
    }
  }
  Fd dir(::open(s.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    diagnostic("cannot open " + s.directory.string() + ": " + errnoText(errno) +
               "; the change is kept in memory");
    return Outcome::failed;
  }
  switch (lockFolder(dir.get(), wait)) {
    case LockResult::taken:
      break;
    case LockResult::held:
      return Outcome::lockHeld;
    case LockResult::failed:
      diagnostic("cannot lock " + s.directory.string() + ": " + errnoText(errno) +
                 "; the change is kept in memory");
      return Outcome::failed;
  }
  removeStaleTemporaries(s.path);

  FileIdentity current;
  auto file = readFile(s.path, current);
  auto parsed = parseContents(file);
  if (parsed.keep == Keep::cannot) {
    s.reportedDamage = current;
    diagnostic(damageNotice(s.path, parsed, true));
    return Outcome::failed;
  }
  if (parsed.damaged && s.reportedDamage != current) {
    s.reportedDamage = current;
    diagnostic(damageNotice(s.path, parsed, true));
  }
  if (parsed.damaged && parsed.keep != Keep::nothing) {
    std::string error;
    if (!keepDamaged(s.path, file, parsed.keep, error)) {
      diagnostic("cannot keep the damaged " + s.path.string() + " (" + error +
                 "); it is left as it is, and the change is kept in memory");
      return Outcome::failed;
    }
  }
  json document = std::move(parsed.object);
  for (const auto& [k, v] : s.unsaved) {
    if (v) {
      document[k] = *v;
    } else {
      document.erase(k);
    }
  }
  std::string text = serialize(document);
  if (text.size() > std::size_t(kMaxFileBytes)) {
    s.refusedSize = text.size();
    return Outcome::tooLarge;
  }

  std::filesystem::path tmp;
  Fd out(createTemporary(s.path, tmp));
  auto fail = [&](const std::string& what, int err) {
    if (!tmp.empty() && what != "create") ::unlink(tmp.c_str());
    diagnostic("cannot write " + s.path.string() + " (" + what + ": " + errnoText(err) +
               "); the change is kept in memory");
    return Outcome::failed;
  };
  if (out.get() < 0) return fail("create", errno);
  if (!writeAll(out.get(), text)) return fail("write", errno);
  if (::fsync(out.get()) != 0) return fail("fsync", errno);
  if (::close(out.release()) != 0) return fail("close", errno);
  if (::rename(tmp.c_str(), s.path.c_str()) != 0) return fail("rename", errno);
  ::fsync(dir.get());  // the rename itself survives a crash

  statFile(s.path, current);
  s.onDisk = std::move(document);
  s.loaded = current;
  s.clearUnsaved();
  return Outcome::written;
}

std::string keyList(const Store& s) {
  std::string keys;
  for (const auto& [k, v] : s.unsaved) keys += (keys.empty() ? "\"" : ", \"") + k + "\"";
  return keys;
}

void writeKeptChangesAtExit();

// Called after every write with its outcome; requires the store's mutex held.
void afterWrite(const std::shared_ptr<Store>& store, Outcome outcome);

void scheduleRetry(const std::shared_ptr<Store>& store) {
  RunLoop* loop = mainRunLoopIfMade();
  if (!loop) return;  // nothing runs a loop: the next change, synchronize or the exit writes it
  if (store->retryTimer != 0) loop->cancel(store->retryTimer);
  auto delay = store->retryDelay;
  store->retryDelay = std::min(delay * 2, kLastRetry);
  store->retryTimer = loop->schedule(loop->now() + delay, [store] {
    std::lock_guard lock(store->mutex);
    store->retryTimer = 0;
    if (store->unsaved.empty() || !store->lockHeld) return;
    // No folder is made here: it was there when the lock was found held.
    afterWrite(store, writeStore(*store, false, UserDefaults::lockWait()));
  });
}

void afterWrite(const std::shared_ptr<Store>& store, Outcome outcome) {
  Store& s = *store;
  s.lastWriteLockHeld = outcome == Outcome::lockHeld;
  switch (outcome) {
    case Outcome::written:
      if (s.lockHeld)
        diagnostic("the changes kept in memory are now written to " + s.path.string());
      s.lockHeld = false;
      s.retryDelay = kFirstRetry;
      break;
    case Outcome::lockHeld:
      if (!s.lockHeld) {
        diagnostic("another program holds the lock on " + s.directory.string() +
                   "; the change is kept in memory and written once the lock is free");
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(writeKeptChangesAtExit); });
      }
      s.lockHeld = true;
      scheduleRetry(store);
      break;
    case Outcome::tooLarge:
      // Only a retry gets here (a change is checked when it is made): the file has grown since.
      diagnostic("cannot store " + keyList(s) + " in " + s.path.string() +
                 ": the file would hold " + std::to_string(s.refusedSize) +
                 " bytes, more than a read accepts; the changes "
                 "are dropped");
      s.clearUnsaved();
      s.lockHeld = false;
      break;
    case Outcome::failed:
      s.lockHeld = false;
      break;
  }
}

// What still waits for the lock is written before the process ends, waiting a bounded time.
void writeKeptChangesAtExit() {
  std::vector<std::shared_ptr<Store>> waiting;
  {
    auto& all = stores();
    std::lock_guard lock(all.mutex);
    for (const auto& [path, store] : all.byPath)
      if (store && store->hasUnsaved) waiting.push_back(store);
  }
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  for (const auto& store : waiting) {
    std::lock_guard lock(store->mutex);
    if (!store->lockHeld || store->unsaved.empty()) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto outcome = writeStore(*store, false, std::max(left, std::chrono::milliseconds(0)));
    if (outcome == Outcome::lockHeld) {
      diagnostic(keyList(*store) + " not written to " + store->path.string() +
                 ": another program still holds the lock on " + store->directory.string() +
                 " as this one ends");
    }
  }
}
}  // namespace

void UserDefaults::setLockWait(std::chrono::milliseconds wait, WhenBusy whenBusy) {
  lockWaitMs = std::max<std::int64_t>(wait.count(), 0);
  refuseWhenBusy = whenBusy == WhenBusy::refuse;
}

std::chrono::milliseconds UserDefaults::lockWait() {
  return std::chrono::milliseconds(lockWaitMs.load());
}

UserDefaults::UserDefaults(std::string domain, std::filesystem::path directory)
    : domain_(std::move(domain)),
      directory_(std::move(directory)),
      path_(directory_ / (fileNameForDomain(domain_) + ".json")),
      store_(storeFor(directory_, path_)) {}

UserDefaults::~UserDefaults() = default;

void UserDefaults::refreshLocked() const {
  Store& s = *store_;
  FileIdentity current;
  bool statted = statFile(path_, current);
  if (s.loaded && statted && current == *s.loaded) return;
  // Short-lived objects of one domain (a suite opened per key press) share the last sound
  // parse of its file while the file keeps its identity, size and times.
  struct Parsed {
    FileIdentity identity;
    json object;
  };
  static std::mutex cacheMutex;
  static std::map<std::string, Parsed> cache;
  if (statted) {
    std::lock_guard cacheLock(cacheMutex);
    if (auto it = cache.find(path_.string()); it != cache.end() && it->second.identity == current) {
      s.onDisk = it->second.object;
      s.loaded = current;
      return;
    }
  }
  auto file = readFile(path_, current);
  auto parsed = parseContents(file);
  if (!parsed.damaged) {
    std::lock_guard cacheLock(cacheMutex);
    cache[path_.string()] = {current, parsed.object};
  }
  if (parsed.damaged && s.reportedDamage != current) {
    s.reportedDamage = current;
    diagnostic(damageNotice(path_, parsed, false));
  }
  s.onDisk = std::move(parsed.object);
  s.loaded = current;
}

std::optional<json> UserDefaults::rawLocked(const std::string& key) const {
  refreshLocked();
  if (auto u = store_->unsaved.find(key); u != store_->unsaved.end()) return u->second;
  auto it = store_->onDisk.find(key);
  if (it == store_->onDisk.end()) return std::nullopt;
  return *it;
}

bool UserDefaults::writeLocked(const std::string& key, const std::optional<json>& value) {
  Store& s = *store_;
  std::optional<std::optional<json>> before;
  if (auto it = s.unsaved.find(key); it != s.unsaved.end()) before = it->second;
  auto revert = [&] {
    if (before) {
      s.unsaved[key] = *before;
    } else {
      s.unsaved.erase(key);
      s.hasUnsaved = !s.unsaved.empty();
    }
  };
  s.setUnsaved(key, value);
  auto outcome = writeStore(s, true, lockWait());
  if (outcome == Outcome::tooLarge) {
    // A file that no read would accept loses every key at the next read: refuse the change.
    revert();
    diagnostic("cannot store \"" + key + "\" in " + path_.string() + ": the file would hold " +
               std::to_string(s.refusedSize) + " bytes, more than the " +
               std::to_string(kMaxFileBytes >> 20) +
               " MiB a read accepts; the change is refused and nothing is changed");
    return false;
  }
  if (outcome == Outcome::lockHeld && refuseWhenBusy) {
    revert();
    diagnostic("another program has held the lock on " + directory_.string() + " for " +
               std::to_string(lockWait().count()) + " ms; the change to \"" + key +
               "\" is refused and nothing is changed");
    s.lockHeld = false;
    s.lastWriteLockHeld = true;
    return false;
  }
  afterWrite(store_, outcome);
  return outcome == Outcome::written;
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(store_->mutex);
  auto raw = rawLocked(key);
  if (!raw) return std::nullopt;
  return decodeValue(*raw);
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (auto* b = std::get_if<bool>(&*v)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return *i != 0;
  if (auto* d = std::get_if<double>(&*v)) return *d != 0 && !std::isnan(*d);
  if (auto* s = std::get_if<std::string>(&*v)) {
    auto l = lowercase(*s);
    if (l == "yes" || l == "true") return true;
    auto n = parseNumber(*s);
    return n && *n != 0 && !std::isnan(*n);
  }
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
  if (auto* d = std::get_if<double>(&*v)) return clampToInteger(*d);
  if (auto* s = std::get_if<std::string>(&*v)) {
    // Whole integers are read exactly; doubles would lose digits past 2^53.
    const char* begin = s->c_str();
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(begin, &end, 10);
    if (end != begin && *end == '\0' && errno == 0) return n;
    if (auto d = parseNumber(*s)) return clampToInteger(*d);
  }
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return double(*i);
  if (auto* d = std::get_if<double>(&*v)) return *d;
  if (auto* s = std::get_if<std::string>(&*v)) return parseNumber(*s).value_or(0);
  return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  if (auto* b = std::get_if<bool>(&*v)) return *b ? "1" : "0";
  if (auto* i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&*v)) {
    if (!std::isfinite(*d)) return std::isnan(*d) ? "nan" : *d > 0 ? "inf" : "-inf";
    return json(*d).dump();
  }
  return std::nullopt;
}

std::optional<UserDefaults::Data> UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (auto* d = std::get_if<Data>(&*v)) return *d;
  return std::nullopt;
}

std::map<std::string, UserDefaults::Value> UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(store_->mutex);
  refreshLocked();
  json merged = store_->onDisk;
  for (const auto& [k, v] : store_->unsaved) {
    if (v) {
      merged[k] = *v;
    } else {
      merged.erase(k);
    }
  }
  std::map<std::string, Value> out;
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    if (auto v = decodeValue(it.value())) out.emplace(it.key(), std::move(*v));
  }
  return out;
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  if (!isValidUtf8(key)) {
    diagnostic("a key that is not UTF-8 cannot be stored in " + domain_ + "; the value is dropped");
    return false;
  }
  std::lock_guard lock(store_->mutex);
  return writeLocked(key, encodeValue(value));
}

bool UserDefaults::removeObjectForKey(const std::string& key) {
  if (!isValidUtf8(key)) return true;  // such a key is never stored
  std::lock_guard lock(store_->mutex);
  refreshLocked();
  if (!store_->unsaved.count(key) && !store_->onDisk.contains(key)) return true;
  return writeLocked(key, std::nullopt);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(store_->mutex);
  if (!store_->unsaved.empty()) afterWrite(store_, writeStore(*store_, true, lockWait()));
  store_->loaded.reset();
  refreshLocked();
  return store_->unsaved.empty();
}

bool UserDefaults::hasUnsavedChanges() const {
  return store_->hasUnsaved;
}

bool UserDefaults::lastWriteFoundTheLockHeld() const {
  std::lock_guard lock(store_->mutex);
  return store_->lastWriteLockHeld;
}

void UserDefaults::discardUnsavedChanges() {
  std::lock_guard lock(store_->mutex);
  store_->clearUnsaved();
  store_->lockHeld = false;
}
