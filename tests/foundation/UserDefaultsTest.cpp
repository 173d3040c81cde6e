/*
 * Exercises a settings store that keeps each domain's typed key-value pairs in one JSON file
 * inside a folder taken from the environment. The fixture gives every test a fresh temporary
 * folder and points KEYBOARD_DEFAULTS_DIR at it, so standard defaults and suites land there too; a
 * helper executable, run as a separate process, reads and writes the same files. Tests check that
 * values keep their types, that damaged, odd or oversized files are moved aside as numbered
 * .damaged copies, that writes replace the file by renaming, and that failed or lock-blocked
 * changes stay in memory. The lock tests drive the main run loop with a manual clock so that
 * retries run only when a test advances it, and some tests fork children to change the user, the
 * file-size limit or the set of live process ids.
 */
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SettingsLockHolder.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The temporary stream opens in binary mode with truncation, so bytes such as NUL or invalid UTF-8
// land exactly as given, and it closes at the end of the statement, so the file is complete before
// the next line reads it. If the file cannot be opened, nothing is written and nothing is
// reported.
void writeAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Sorting makes the result independent of directory order, so tests can compare it with a literal
// vector of names. Only entries directly in `dir` are listed.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own mkdtemp folder, and the environment names it as the defaults folder, so
// files from one test never reach another.
class UserDefaultsTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so after the call `pattern` holds the name of the folder
  // it created; ASSERT_NE ends SetUp early when that fails.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kb-defaults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Objects made without an explicit folder, such as the standard defaults and suites from
    // initWithSuiteName, resolve their folder through this variable, which stays set until
    // TearDown.
    env_ = std::make_unique<ScopedEnv>("KEYBOARD_DEFAULTS_DIR", dir_.c_str());
  }
  // The variable goes first and the standard defaults are reset next, so a later test builds a new
  // standard object for its own folder instead of reusing one bound to this folder; only then is
  // the folder removed.
  void TearDown() override {
    env_.reset();
    UserDefaults::resetStandardUserDefaults();
    fs::remove_all(dir_);
  }
  // Every call returns a new object on the same folder; a new object knows only what the file
  // holds, which is how tests check what actually reached the disk.
  UserDefaults make(const std::string& domain = "test.domain") { return {domain, dir_}; }

  // Runs the helper executable as a separate process; returns its standard output.
  std::string helper(const std::vector<std::string>& args) {
    // Example: helper({"shared.suite", "get", "note"}) runs KB_DEFAULTS_HELPER <folder>
    // shared.suite get note. Keeping stdout apart from stderr lets callers compare the output
    // exactly, for instance with "mine\n".
    std::vector<std::string> argv{KB_DEFAULTS_HELPER, dir_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.output = ChildProcess::Output::separate;
    auto done = ChildProcess::run(argv, options);
    // A non-zero exit is recorded as a failure, along with the error and stderr, but the output is
    // still returned, so the caller's own check also runs.
    EXPECT_EQ(done.status, 0) << done.error << done.err;
    return done.out;
  }

  fs::path dir_;
  std::unique_ptr<ScopedEnv> env_;
};

using Value = UserDefaults::Value;

}  // namespace

// One object writes every case and another reads it back from the file alone. The cases cover
// edges of each type: 1.0 must stay a double and not come back as integer 1, "42" must stay a
// string, a string that is not UTF-8 must survive, and data holding a quote and a brace byte must
// survive too.
TEST_F(UserDefaultsTest, ValuesKeepTheirTypeThroughTheFile) {
  const std::string notUtf8 = "ab\xff\xfe";
  const std::vector<std::pair<std::string, Value>> cases = {
      {"true", true},
      {"false", false},
      {"zero", std::int64_t{0}},
      {"negative", std::int64_t{-7}},
      {"int64max", std::numeric_limits<std::int64_t>::max()},
      {"wholeDouble", 1.0},  // must not come back as an integer
      {"double", 2.5},
      {"tiny", 5e-324},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"emptyString", std::string()},
      {"text", std::string("h\xc3\xa9llo \"quoted\" \xf0\x9f\x91\x8b\n")},
      {"numberLikeString", std::string("42")},
      {"notUtf8", notUtf8},
      {"emptyData", UserDefaults::Data{}},
      {"data", UserDefaults::Data{0x00, 0xff, 0x10, 0x7b, 0x22}},
      {"dataOfTwo", UserDefaults::Data{'a', 'b'}},
  };
  {
    auto writer = make();
    for (const auto& [key, value] : cases) EXPECT_TRUE(writer.setObject(value, key)) << key;
  }
  auto reader = make();  // a fresh object reads from the file alone
  for (const auto& [key, value] : cases) {
    auto read = reader.objectForKey(key);
    ASSERT_TRUE(read.has_value()) << key;
    // Checking the variant index first gives a clear failure when only the type changed, such as
    // int64 1 read where 1.0 was stored.
    EXPECT_EQ(read->index(), value.index()) << key;
    EXPECT_EQ(*read, value) << key;
  }
  // The count equal to the number of cases shows that no key was added or lost on the way.
  EXPECT_EQ(reader.dictionaryRepresentation().size(), cases.size());

  // NaN is checked apart from the table because NaN never compares equal to itself, so only
  // std::isnan can show it came back.
  auto nan = make();
  nan.setDouble(std::nan(""), "nan");
  EXPECT_TRUE(std::isnan(make().doubleForKey("nan")));
}

// An absent key gives the neutral value of each getter: false, 0, 0.0 or an empty optional.
TEST_F(UserDefaultsTest, AbsentAndMistypedValues) {
  auto d = make();
  EXPECT_FALSE(d.objectForKey("missing").has_value());
  EXPECT_FALSE(d.boolForKey("missing"));
  EXPECT_EQ(d.integerForKey("missing"), 0);
  EXPECT_EQ(d.doubleForKey("missing"), 0.0);
  EXPECT_FALSE(d.stringForKey("missing").has_value());
  EXPECT_FALSE(d.dataForKey("missing").has_value());

  // dataForKey converts nothing, so a string is not data, while empty data is still present and is
  // different from an absent key.
  d.setObject("text", "string");
  d.setObject(UserDefaults::Data{}, "data");
  EXPECT_FALSE(d.dataForKey("string").has_value()) << "a string is no data";
  ASSERT_TRUE(d.dataForKey("data").has_value()) << "empty data is still data";
  EXPECT_TRUE(d.dataForKey("data")->empty());
  EXPECT_FALSE(d.stringForKey("data").has_value());
  EXPECT_FALSE(d.boolForKey("data"));
}

// Each row gives a stored value and what every getter returns for it. Doubles go to integers
// toward zero (2.9 gives 2, -2.9 gives -2), and 1e300 clamps to the int64 maximum.
// "9007199254740993" is an exact integer but becomes 9007199254740992.0 as a double, the nearest
// one. Strings such as "YES" or "true" read as true but as 0, while "12abc" gives false and 0.
TEST_F(UserDefaultsTest, NumbersAndStringsConvertLikeThePlatform) {
  struct Case {
    Value stored;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
  };
  const Case cases[] = {
      {true, true, 1, 1.0, "1"},
      {std::int64_t{0}, false, 0, 0.0, "0"},
      {std::int64_t{3}, true, 3, 3.0, "3"},
      {2.9, true, 2, 2.9, "2.9"},
      {-2.9, true, -2, -2.9, "-2.9"},
      {1e300, true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
      {std::string("YES"), true, 0, 0.0, "YES"},
      {std::string("true"), true, 0, 0.0, "true"},
      {std::string("no"), false, 0, 0.0, "no"},
      {std::string("42"), true, 42, 42.0, "42"},
      {std::string("9007199254740993"), true, 9007199254740993, 9007199254740992.0,
       "9007199254740993"},
      {std::string("1.5"), true, 1, 1.5, "1.5"},
      {std::string("12abc"), false, 0, 0.0, "12abc"},
  };
  auto d = make();
  int i = 0;
  for (const auto& c : cases) {
    // Keys k0, k1 and so on give each row its own entry, so a later row cannot change an earlier
    // result.
    std::string key = "k" + std::to_string(i++);
    d.setObject(c.stored, key);
    EXPECT_EQ(d.boolForKey(key), c.asBool) << key;
    EXPECT_EQ(d.integerForKey(key), c.asInteger) << key;
    // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so 2.9 passes whether it comes
    // straight from the variant or from parsing.
    EXPECT_DOUBLE_EQ(d.doubleForKey(key), c.asDouble) << key;
    EXPECT_EQ(d.stringForKey(key), c.asString) << key;
  }
}

// A string literal would convert to bool by a standard conversion, so without a matching overload
// "literal" would be stored as true; both int and unsigned must arrive as int64.
TEST_F(UserDefaultsTest, OverloadsStoreTheMatchingType) {
  auto d = make();
  d.setObject("literal", "charPointer");  // not a bool
  d.setObject(7, "int");
  d.setObject(7u, "unsigned");
  d.setObject(7.0, "double");
  d.setBool(true, "bool");
  EXPECT_EQ(d.objectForKey("charPointer"), Value(std::string("literal")));
  EXPECT_EQ(d.objectForKey("int"), Value(std::int64_t{7}));
  EXPECT_EQ(d.objectForKey("unsigned"), Value(std::int64_t{7}));
  EXPECT_EQ(d.objectForKey("double"), Value(7.0));
  EXPECT_EQ(d.objectForKey("bool"), Value(true));
}

// Overwriting a key may change its type, and removing a key that was never there still reports
// success.
TEST_F(UserDefaultsTest, RemoveAndOverwrite) {
  auto d = make();
  d.setBool(true, "flag");
  d.setObject("keep", "other");
  d.setObject(std::string("now a string"), "flag");
  EXPECT_EQ(make().stringForKey("flag"), "now a string");
  EXPECT_TRUE(d.removeObjectForKey("flag"));
  EXPECT_TRUE(d.removeObjectForKey("never-there"));
  auto fresh = make();
  EXPECT_FALSE(fresh.objectForKey("flag").has_value());
  EXPECT_EQ(fresh.stringForKey("other"), "keep");
}

TEST_F(UserDefaultsTest, DamagedFilesReadAsEmptyAndTheNextWriteReplacesThem) {
  struct Case {
    const char* name;
    std::string contents;
    bool keepsCopy;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"truncatedValue", "{\"a\": tr", true},
      {"truncatedObject", "{\"a\": true, \"b\": ", true},
      {"openBrace", "{", true},
      {"notJson", "hello world", true},
      {"array", "[1, 2, 3]", true},
      {"scalar", "42", true},
      {"binary", std::string("\x00\xff\x01{", 4), true},
      {"badUtf8InString", "{\"a\": \"\xff\"}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = std::string("damaged.") + c.name;
    // The object is made only to ask for the path, before any file exists, so the damaged contents
    // can be put there.
    auto path = make(domain).filePath();
    writeAll(path, c.contents);

    ::testing::internal::CaptureStderr();
    // Three reads follow, yet stderr must hold exactly one line that names the path, so the damage
    // is reported once per object and not once per read.
    auto d = make(domain);
    EXPECT_FALSE(d.objectForKey("a").has_value());
    EXPECT_FALSE(d.boolForKey("b"));
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_THAT(out, HasSubstr(path.string()));

    ::testing::internal::CaptureStderr();
    // The first write after the damage was reported replaces the file without printing a second
    // notice.
    EXPECT_TRUE(d.setBool(true, "fresh"));
    out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "") << "the damage was already reported";

    EXPECT_TRUE(make(domain).boolForKey("fresh"));
    // nlohmann::json::accept only checks that the new file parses, whatever keys it holds.
    EXPECT_TRUE(nlohmann::json::accept(readFile(path)));
    auto copy = path;
    copy += ".damaged";
    EXPECT_EQ(fs::exists(copy), c.keepsCopy);
    if (c.keepsCopy) {
      EXPECT_EQ(readFile(copy), c.contents) << "the damaged bytes are not lost";
    }
  }
}

// Here the first access is a write, not a read; the damage is still reported in exactly one line,
// and the write succeeds.
TEST_F(UserDefaultsTest, WriteToADamagedFileReportsOnce) {
  auto path = make().filePath();
  writeAll(path, "{\"a\":");
  ::testing::internal::CaptureStderr();
  auto d = make();
  EXPECT_TRUE(d.setObject(std::int64_t{5}, "n"));
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(make().integerForKey("n"), 5);
}

// None of these entries reads as a value: a list, a null, an object tagged with an unknown $type,
// and data whose base64 does not decode. After an unrelated key changes, the written file must
// still hold each of them as it was, with only flag changed.
TEST_F(UserDefaultsTest, EntriesOfUnknownKindsSurviveWrites) {
  auto path = make().filePath();
  writeAll(path, R"({"list": [1, 2], "nothing": null, "tagged": {"$type": "future", "x": 1},
                    "badData": {"$type": "data", "base64": "***"}, "flag": true})");
  auto d = make();
  EXPECT_FALSE(d.objectForKey("list").has_value());
  EXPECT_FALSE(d.objectForKey("nothing").has_value());
  EXPECT_FALSE(d.dataForKey("badData").has_value());
  EXPECT_TRUE(d.boolForKey("flag"));
  d.setBool(false, "flag");
  auto j = nlohmann::json::parse(readFile(path));
  EXPECT_EQ(j["list"], nlohmann::json::parse("[1, 2]"));
  EXPECT_TRUE(j.contains("nothing"));
  EXPECT_EQ(j["tagged"]["$type"], "future");
  EXPECT_EQ(j["flag"], false);
}

// The inode number must change, which shows a new file is renamed over the old one and not
// rewritten in place. A reader opened before the write still reads the whole old contents.
TEST_F(UserDefaultsTest, WritesReplaceTheFileAtomically) {
  auto d = make();
  d.setObject("first", "value");
  auto path = d.filePath();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // The stream keeps the old inode open across the rename, so it can still read the first version
  // afterwards.
  std::ifstream oldReader(path, std::ios::binary);  // opened before the next write

  d.setObject("second", "value");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed into place";
  std::ostringstream old;
  old << oldReader.rdbuf();
  EXPECT_THAT(old.str(), HasSubstr("first")) << "a reader of the old file sees it whole";
  EXPECT_THAT(readFile(path), HasSubstr("second"));
  // The temporary used for the rename must not be left in the folder.
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"test.domain.json"}) << "no temporary left";
}

// The folder path lies under a regular file, so it can never be created. The write returns false
// with a "kept in memory" notice, and the value stays readable from this object even after another
// failed synchronize.
TEST_F(UserDefaultsTest, AFailedWriteIsKeptInMemoryAndReported) {
  auto blocker = dir_ / "not-a-folder";
  writeAll(blocker, "x");
  UserDefaults d("domain", blocker / "sub");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(d.setBool(true, "flag"));
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("kept in memory"));
  EXPECT_TRUE(d.boolForKey("flag"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(d.synchronize());
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(d.boolForKey("flag"));
}

// The folder name is first taken by a file, so the write fails and the change waits; once that
// file is removed, synchronize writes what waited.
TEST_F(UserDefaultsTest, PendingChangesAreWrittenBySynchronizeOnceTheFolderWorks) {
  auto folder = dir_ / "later";
  UserDefaults d("domain", folder);
  writeAll(folder, "in the way");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(d.setObject("v", "k"));
  ::testing::internal::GetCapturedStderr();
  fs::remove(folder);
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(UserDefaults("domain", folder).stringForKey("k"), "v");
}

// The helper is a second process. Line by line this shows that a new object sees its write, that
// an object made earlier notices the replaced file, and that writes from both processes keep each
// other's keys rather than overwriting the whole file.
TEST_F(UserDefaultsTest, ChangesFromAnotherProcessAreSeen) {
  auto existing = make("shared.suite");
  EXPECT_FALSE(existing.boolForKey("isSoundEnabled"));

  helper({"shared.suite", "set", "isSoundEnabled", "bool", "true"});
  EXPECT_TRUE(make("shared.suite").boolForKey("isSoundEnabled")) << "a new object sees it";
  EXPECT_TRUE(existing.boolForKey("isSoundEnabled")) << "a live object notices the new file";

  // Writers in two processes keep each other's keys.
  existing.setBool(true, "hasFullAccess");
  helper({"shared.suite", "set", "isHapticsEnabled", "bool", "true"});
  existing.setObject("mine", "note");
  auto fresh = make("shared.suite");
  EXPECT_TRUE(fresh.boolForKey("isSoundEnabled"));
  EXPECT_TRUE(fresh.boolForKey("isHapticsEnabled"));
  EXPECT_TRUE(fresh.boolForKey("hasFullAccess"));
  EXPECT_EQ(helper({"shared.suite", "get", "note"}), "mine\n");
  EXPECT_EQ(helper({"shared.suite", "get", "hasFullAccess"}), "1\n");

  helper({"shared.suite", "remove", "isSoundEnabled"});
  EXPECT_FALSE(make("shared.suite").boolForKey("isSoundEnabled"));
  EXPECT_EQ(helper({"shared.suite", "get", "isSoundEnabled"}), "absent\n");
}

// Six threads write 15 keys each; threads with odd t (1, 3 and 5) share one object and the others
// use their own, so both in-process and per-object writers race on one file. All 6 × 15 = 90 keys
// must be on disk at the end.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNoKeys) {
  constexpr int kThreads = 6, kEach = 15;
  auto sharedObject = std::make_shared<UserDefaults>("busy", dir_);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads share one object, half have their own.
      UserDefaults own("busy", dir_);
      UserDefaults& d = t % 2 ? *sharedObject : own;
      for (int i = 0; i < kEach; ++i) {
        std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        d.setInteger(t * 100 + i, key);
        EXPECT_EQ(d.integerForKey(key), t * 100 + i);
      }
    });
  }
  for (auto& th : threads) th.join();
  auto all = UserDefaults("busy", dir_).dictionaryRepresentation();
  EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
}

// The empty name and the bundle identifier itself give nullptr, and a normal suite name maps to
// <name>.json in the folder. Every hostile name must still give an object whose file lies directly
// in the folder, has no slash, does not start with a dot, is shorter than 255 bytes and differs
// from every other name's file; two 600-byte names that differ only in their last byte must still
// stay apart.
TEST_F(UserDefaultsTest, SuiteNamesCannotLeaveTheFolder) {
  EXPECT_EQ(UserDefaults::initWithSuiteName(""), nullptr);
  EXPECT_EQ(UserDefaults::initWithSuiteName(Bundle::main().bundleIdentifier()), nullptr);

  auto suite = UserDefaults::initWithSuiteName("group.of.test.corvan");
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(suite->filePath(), dir_ / "group.of.test.corvan.json");

  const std::vector<std::string> hostile = {"..",
                                            ".",
                                            "../escape",
                                            "a/b",
                                            "/etc/passwd",
                                            "..\\x",
                                            ".hidden",
                                            "sp ace",
                                            "100%",
                                            "\xc3\xa9t\xc3\xa9",
                                            std::string(600, 'x'),
                                            std::string(599, 'x') + "y"};
  std::set<fs::path> seen;
  for (const auto& name : hostile) {
    auto s = UserDefaults::initWithSuiteName(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->filePath().parent_path(), dir_) << name;
    auto file = s->filePath().filename().string();
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_NE(file[0], '.') << name;
    EXPECT_LT(file.size(), 255u);
    // The set's insert reports false when the path was seen before, which would mean two distinct
    // names share one file.
    EXPECT_TRUE(seen.insert(s->filePath()).second) << "distinct names stay distinct: " << name;
    EXPECT_TRUE(s->setBool(true, "k")) << name;
  }
  // One file per distinct path shows that each setBool created its own file and nothing else was
  // left in the folder.
  EXPECT_EQ(filesIn(dir_).size(), seen.size());
  // "../escape" must not create a file beside the folder.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.json"));
}

// standardUserDefaults returns the same object until it is reset; the new object reads what the
// old one wrote, from the file named after the bundle identifier.
TEST_F(UserDefaultsTest, StandardDefaultsUseTheBundleIdentifier) {
  auto standard = UserDefaults::standardUserDefaults();
  EXPECT_EQ(standard, UserDefaults::standardUserDefaults());
  EXPECT_EQ(standard->domain(), Bundle::main().bundleIdentifier());
  EXPECT_EQ(standard->filePath(), dir_ / (Bundle::main().bundleIdentifier() + ".json"));
  standard->setObject("v", "k");
  UserDefaults::resetStandardUserDefaults();
  auto again = UserDefaults::standardUserDefaults();
  EXPECT_NE(again, standard);
  EXPECT_EQ(again->stringForKey("k"), "v");
}

// The rows trace the folder's precedence: a non-empty KEYBOARD_DEFAULTS_DIR is used as it stands;
// otherwise an absolute XDG_CONFIG_HOME gives <xdg>/<id>; otherwise HOME gives
// <home>/.config/<id>. An empty KEYBOARD_DEFAULTS_DIR counts as unset, and a relative
// XDG_CONFIG_HOME is passed over.
TEST(UserDefaultsDirectoryTest, FolderComesFromTheEnvironment) {
  const std::string id = Bundle::main().bundleIdentifier();
  struct Case {
    const char* defaultsDir;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/explicit", "/xdg", "/home/u", "/tmp/explicit"},
      {nullptr, "/xdg", "/home/u", "/xdg/" + id},
      {"", "/xdg", "/home/u", "/xdg/" + id},
      {nullptr, "relative/xdg", "/home/u", "/home/u/.config/" + id},
      {nullptr, nullptr, "/home/u", "/home/u/.config/" + id},
  };
  for (const auto& c : cases) {
    // A nullptr value is passed for the cases where the variable should be absent.
    ScopedEnv a("KEYBOARD_DEFAULTS_DIR", c.defaultsDir);
    ScopedEnv b("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(UserDefaults::defaultsDirectory(), fs::path(c.expected));
  }
}

namespace {
// Example: nested(3) gives "[[[1]]]", one bracket pair per level.
std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}
fs::path damagedCopyOf(const fs::path& path) {
  auto copy = path;
  copy += ".damaged";
  return copy;
}
}  // namespace

// Nesting is bounded: deeper files are damaged (and never recursed into), shallower ones are
// kept and written back without their size growing with the depth.
TEST_F(UserDefaultsTest, FilesNestedTooDeeplyAreDamaged) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // Inside the top-level object, nested(64) makes 65 levels, one past the limit, while 70 nested
  // objects make 71; the hundred-thousand case must be rejected without being recursed into.
  const Case cases[] = {
      {"justTooDeep", "{\"a\": true, \"deep\": " + nested(64) + "}"},
      {"hundredThousand", "{\"a\": true, \"deep\": " + nested(100000) + "}"},
      {"deepObjects", "{\"a\": " +
                          [] {
                            std::string s;
                            for (int i = 0; i < 70; ++i) s += "{\"k\": ";
                            s += "1";
                            for (int i = 0; i < 70; ++i) s += "}";
                            return s;
                          }() +
                          "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = std::string("deep.") + c.name;
    auto path = make(domain).filePath();
    writeAll(path, c.contents);

    ::testing::internal::CaptureStderr();
    // The notice must name the 64-level limit and appear in one line, although two reads follow.
    auto d = make(domain);
    EXPECT_FALSE(d.boolForKey("a"));
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_THAT(out, HasSubstr("nested deeper than 64 levels"));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(d.setBool(true, "hasFullAccess"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(make(domain).boolForKey("hasFullAccess"));
    // The write moves the over-deep file aside, and its copy holds the original bytes.
    EXPECT_EQ(readFile(damagedCopyOf(path)), c.contents);
  }
}

TEST_F(UserDefaultsTest, DeepValuesWithinTheBoundAreKeptAndWrittenCompactly) {
  auto path = make().filePath();
  // The 63 arrays need 127 characters, so twice that is far less than any indentation that grew
  // with each level would produce.
  const std::string deep = nested(63);  // with the top-level object: 64 levels
  writeAll(path, "{\"deep\": " + deep + ", \"list\": [1, [2, {\"x\": [3]}]]}");
  auto d = make();
  EXPECT_TRUE(d.setBool(true, "hasFullAccess"));
  std::string text = readFile(path);
  EXPECT_LT(text.size(), 2 * deep.size()) << "indentation must not grow with the depth";
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["deep"], nlohmann::json::parse(deep));
  EXPECT_EQ(j["list"], nlohmann::json::parse("[1, [2, {\"x\": [3]}]]"));
  EXPECT_EQ(j["hasFullAccess"], true);
  EXPECT_TRUE(make().boolForKey("hasFullAccess"));
  // Still one key per line, for whoever reads the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

// Only a regular file of bounded size is read: no link is followed, nothing blocks, nothing is
// read without end. Anything else is damaged; the next write moves it aside as the copy.
TEST_F(UserDefaultsTest, OnlyARegularFileOfBoundedSizeIsRead) {
  // The link targets live in this folder; at the end it shows that no link was followed for a
  // write and that a dangling link's target was never created.
  auto outside = dir_ / "outside";
  fs::create_directory(outside);
  const std::string valid = "{\"a\": true}";
  writeAll(outside / "real.json", valid);
  // 5 << 20 is 5 MiB of padding, which puts the file past the 4 MiB limit named in the notice.
  const std::string big = "{\"a\": true, \"pad\": \"" + std::string(5 << 20, 'x') + "\"}";

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  // Each row makes a different entry at the file's path, together with the phrase the single
  // notice must contain; the notice must also name the .damaged copy.
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"linkToDevZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "symbolic link"},
      {"linkToAFile", [&](const fs::path& p) { fs::create_symlink(outside / "real.json", p); },
       "symbolic link"},
      {"danglingLink", [&](const fs::path& p) { fs::create_symlink(outside / "none.json", p); },
       "symbolic link"},
      {"tooLarge", [&](const fs::path& p) { writeAll(p, big); }, "larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = std::string("odd.") + c.name;
    auto path = make(domain).filePath();
    c.make(path);
    struct stat before {};
    // lstat does not follow links, so the inode recorded here is that of the entry itself, which
    // is compared with the kept copy later.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    ::testing::internal::CaptureStderr();
    auto d = make(domain);
    EXPECT_FALSE(d.boolForKey("a"));
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_THAT(out, HasSubstr(c.reason));
    EXPECT_THAT(out, HasSubstr(".damaged"));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(d.setBool(true, "b"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    struct stat now {};
    ASSERT_EQ(::lstat(path.c_str(), &now), 0);
    // After the write, the path holds a regular file again, not a link or a FIFO.
    EXPECT_TRUE(S_ISREG(now.st_mode));
    EXPECT_TRUE(make(domain).boolForKey("b"));
    // "a" stays absent even when the link pointed at a valid file holding it, because nothing was
    // read through the link.
    EXPECT_FALSE(make(domain).boolForKey("a"));
    struct stat kept {};
    ASSERT_EQ(::lstat(damagedCopyOf(path).c_str(), &kept), 0) << "the odd entry is kept";
    // The copy has the same inode as the original entry, so the entry itself was renamed aside,
    // not read and copied.
    EXPECT_EQ(kept.st_ino, before.st_ino);
  }
  EXPECT_EQ(readFile(outside / "real.json"), valid) << "a link's target is never written";
  EXPECT_FALSE(fs::exists(outside / "none.json"));
}

// The name .damaged is taken by a link to another file. The damaged bytes must go to .damaged.2,
// with the link and its target left as they were.
TEST_F(UserDefaultsTest, TheDamagedCopyNeverWritesThroughALink) {
  auto victim = dir_ / "victim.txt";
  writeAll(victim, "precious");
  auto path = make().filePath();
  auto copy = damagedCopyOf(path);
  fs::create_symlink(victim, copy);
  writeAll(path, "{\"a\": tr");

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(make().setBool(true, "b"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(copy)) << "whatever holds the name is left as it is";
  EXPECT_EQ(readFile(fs::path(copy.string() + ".2")), "{\"a\": tr");
  EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"test.domain.json", "test.domain.json.damaged",
                                                     "test.domain.json.damaged.2", "victim.txt"}));
}

// Every damage is kept: a later damaged file takes the next free number, whether it is copied
// (bytes that are not JSON) or moved (a file too large), and an older copy is never replaced.
TEST_F(UserDefaultsTest, ADamagedCopyNeverReplacesAnOlderOne) {
  // Four damages in turn, the second over the size limit: each write must name the copy it makes,
  // .damaged for the first and .damaged.N for the N-th after it, and no copy replaces an earlier
  // one.
  auto path = make().filePath();
  const std::string big = "{\"pad\": \"" + std::string(5 << 20, 'x') + "\"}";
  const std::vector<std::string> damages = {"first damage", big, "third damage", "{\"a\": "};
  for (std::size_t i = 0; i < damages.size(); ++i) {
    writeAll(path, damages[i]);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(make().setInteger(std::int64_t(i), "n"));
    std::string out = ::testing::internal::GetCapturedStderr();
    // Example: i = 0 gives "test.domain.json.damaged", and i = 1 gives
    // "test.domain.json.damaged.2".
    std::string name = "test.domain.json.damaged" + (i == 0 ? "" : "." + std::to_string(i + 1));
    EXPECT_THAT(out, HasSubstr(name)) << "the notice names the copy it makes";
  }
  EXPECT_EQ(readFile(damagedCopyOf(path)), damages[0]);
  // The oversized file is checked by size alone, since its copy holds five megabytes.
  EXPECT_EQ(fs::file_size(path.string() + ".damaged.2"), big.size());
  EXPECT_EQ(readFile(path.string() + ".damaged.3"), damages[2]);
  EXPECT_EQ(readFile(path.string() + ".damaged.4"), damages[3]);
  EXPECT_EQ(make().integerForKey("n"), 3);
  // Five files: the domain's own file and the four copies.
  EXPECT_EQ(filesIn(dir_).size(), 5u) << "no temporary is left";
}

// A change that would make the file larger than a read accepts is refused: the file and every
// key acknowledged before stay as they were.
TEST_F(UserDefaultsTest, AWritePastTheReadLimitIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    std::size_t bytes;  // of the new string value
    bool accepted;
  };
  // 34 fillers of 120,000 bytes take 4,080,000 of the 4,194,304 bytes in 4 MiB. Adding 100,000
  // more still fits, but the last row adds 4,194,304 − 4,080,000 = 114,304 bytes, so the keys,
  // quotes and commas alone push it past the limit.
  const std::string filler(120 * 1000, 'f');
  const Case cases[] = {
      {"fitsBesideTheOthers", 100 * 1000, true},
      {"oneLargeValue", std::size_t(4) << 20, false},
      {"justOverTheLimit", (std::size_t(4) << 20) - 34 * filler.size(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = std::string("limit.") + c.name;
    auto d = make(domain);
    // 34 values of 120 kB, as if acknowledged one by one.
    nlohmann::json acknowledged = {{"isSoundEnabled", true}};
    for (int i = 0; i < 34; ++i) acknowledged["k" + std::to_string(i)] = filler;
    // The file is written directly in compact form, and the next setBool has the store rewrite it
    // with hasFullAccess, so 36 keys are on disk before the big value: isSoundEnabled, k0 to k33
    // and hasFullAccess.
    writeAll(d.filePath(), acknowledged.dump());
    ASSERT_TRUE(d.setBool(true, "hasFullAccess"));
    auto path = d.filePath();
    std::string before = readFile(path);

    ::testing::internal::CaptureStderr();
    bool written = d.setObject(std::string(c.bytes, 'x'), "big");
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.accepted);
    auto fresh = make(domain);
    EXPECT_TRUE(fresh.boolForKey("isSoundEnabled"));
    // 37 keys mean the big value was added; 36 mean it was refused and everything else stayed.
    EXPECT_EQ(fresh.dictionaryRepresentation().size(), c.accepted ? 37u : 36u);
    EXPECT_LE(fs::file_size(path), std::uintmax_t(4) << 20);
    if (c.accepted) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_THAT(out, HasSubstr("\"big\""));
    EXPECT_THAT(out, HasSubstr("more than the 4 MiB a read accepts"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(readFile(path), before) << "nothing is changed";
    // A refused value is dropped at once: it is neither readable nor waiting, so synchronize has
    // nothing left to write, and no damaged copy is made.
    EXPECT_FALSE(d.objectForKey("big")) << "the refused value is not kept either";
    EXPECT_TRUE(d.synchronize()) << "nothing is left waiting to be written";
    EXPECT_FALSE(fs::exists(damagedCopyOf(path)));
  }
}

namespace {
// Runs `body` in a child process that cannot read files it does not own (as root, it becomes
// the user nobody; `dir` is handed to that user). Returns the child's exit status, with what
// it printed on standard error in `err`; -1 when no such child can be made.
int runUnprivileged(const fs::path& dir, const std::function<int()>& body, std::string& err) {
  // 65534 is the id the child takes as the user nobody, as the comment above says.
  const uid_t nobody = 65534;
  // As root, the folder is handed to that user so the child can still create its temporaries
  // there; as another user the child stays itself, and the file's 0000 mode is enough to keep it
  // from reading.
  if (::geteuid() == 0 && ::chown(dir.c_str(), nobody, nobody) != 0) return -1;
  // The error file is named by process id and kept outside the test's folder, so it never shows in
  // filesIn.
  auto errFile = fs::temp_directory_path() / ("kb-unprivileged-" + std::to_string(::getpid()));
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child's stderr goes to the file so the parent can check the notices after waitpid.
    FILE* f = std::freopen(errFile.c_str(), "w", stderr);
    if (!f) ::_exit(100);
    // Supplementary groups and the gid are dropped before the uid, because once the uid is no
    // longer root the process can no longer change them. Exit codes 100 and 101 mark a failed
    // setup rather than a test result.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      ::_exit(101);
    }
    int status = body();
    // _exit does not flush stdio buffers, so stderr is flushed first or the notices could be lost.
    std::fflush(stderr);
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  err = readFile(errFile);
  fs::remove(errFile);
  // The folder goes back to root so the parent can remove it in TearDown.
  if (::geteuid() == 0 && ::chown(dir.c_str(), 0, 0) != 0) err += "\n(the folder stays nobody's)";
  // An exit by signal gives 200 plus the signal number; a code of 100 or more comes from the setup
  // above and gives -1, so the test is skipped instead of failing.
  if (!WIFEXITED(status)) return 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status) >= 100 ? -1 : WEXITSTATUS(status);
}
}  // namespace

// A file the store cannot open is no damage: it is never moved or replaced, it reads as empty
// with one diagnostic, and writes are refused while it stands (also the keyboard's own write at
// start, many times over).
TEST_F(UserDefaultsTest, AFileThatCannotBeOpenedIsLeftUntouched) {
  auto path = make().filePath();
  const std::string settings = "{\"isSoundEnabled\": true, \"isHapticsEnabled\": true}";
  writeAll(path, settings);
  // With mode 0000, neither a non-root owner nor nobody can open the file, while it still exists
  // and holds valid settings.
  ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
  const std::string domain = "test.domain";
  const fs::path dir = dir_;
  std::string err;
  int status = runUnprivileged(
      dir_,
      [&] {
        // The child returns 1 if the unreadable settings were read anyway, or 2 if any of three
        // writes, each from a new object, was accepted.
        UserDefaults d(domain, dir);
        if (d.boolForKey("isSoundEnabled")) return 1;
        for (int i = 0; i < 3; ++i) {
          if (UserDefaults(domain, dir).setBool(true, "hasFullAccess")) return 2;
        }
        return 0;
      },
      err);
  // -1 means no such child could be made; any other value is a real result.
  if (status < 0) GTEST_SKIP() << "no unprivileged child process can be made here";
  // The mode is restored before the checks, so readFile can read the settings and TearDown can
  // remove the folder.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(status, 0) << err;
  EXPECT_THAT(err, HasSubstr("cannot be read (Permission denied)"));
  EXPECT_THAT(err, HasSubstr("refused"));
  // No .damaged name may appear: an unreadable file is not treated as damage.
  EXPECT_THAT(err, ::testing::Not(HasSubstr(".damaged")));
  EXPECT_EQ(readFile(path), settings) << "the settings are where they were";
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"test.domain.json"});
}

// Past the process's file-size limit a write fails like one on a full disk: a message, the
// change kept in memory, the file as it was; the process is not ended by SIGXFSZ.
TEST_F(UserDefaultsTest, AWritePastTheFileSizeLimitFailsLikeAFullDisk) {
  auto path = make().filePath();
  ASSERT_TRUE(make().setBool(true, "isSoundEnabled"));
  const std::string before = readFile(path);
  // The error file sits beside the test's folder, not in it, so the folder listing stays clean.
  auto errFile = dir_.string() + ".err";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::freopen(errFile.c_str(), "w", stderr)) ::_exit(100);
    // RLIMIT_FSIZE of 4096 bytes: writing 64 KiB goes past it, which by default raises SIGXFSZ and
    // ends the process.
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(101);
    UserDefaults d("test.domain", dir_);
    // The child's exit code records the outcome: 0 when the write was refused but the value kept
    // in memory, 1 when it claims success, 2 when the value was lost.
    bool written = d.setObject(std::string(64 * 1024, 'x'), "big");
    bool kept = d.objectForKey("big").has_value();
    std::fflush(stderr);
    ::_exit(written ? 1 : kept ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::string err = readFile(errFile);
  fs::remove(errFile);
  // An exit by signal would mean SIGXFSZ ended the child instead of the write failing with EFBIG.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_THAT(err, HasSubstr("cannot write " + path.string() + " (write: File too large)"));
  EXPECT_THAT(err, HasSubstr("kept in memory"));
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"test.domain.json"}) << "no temporary left";
}

// A writer killed during a write leaves its temporary behind; a later process, possibly with the
// same process id, still writes, and removes what dead writers left.
TEST_F(UserDefaultsTest, TemporariesOfDeadWritersNeitherCollideNorStay) {
  auto path = make().filePath();
  const std::string base = path.filename().string();
  // The child exits at once and is reaped, so its process id belongs to no live process when the
  // stale temporaries are named after it.
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);

  std::vector<std::string> stale;
  for (int n = 0; n < 64; ++n)
    stale.push_back(base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  stale.push_back(base + ".tmp-" + std::to_string(dead) + "-0");
  stale.push_back(base + ".tmp-" + std::to_string(dead) + "-3f2a9c01d4e5b677");
  for (const auto& name : stale) writeAll(dir_ / name, "{\"half\": tr");
  // Not ours to remove: a live writer's temporary, another domain's, a look-alike name.
  const std::string live = base + ".tmp-1-0";
  const std::vector<std::string> others = {live, "other.json.tmp-" + std::to_string(dead) + "-0",
                                           base + ".tmp-notes.txt"};
  for (const auto& name : others) writeAll(dir_ / name, "x");

  auto d = make();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.setInteger(i, "n"));
  EXPECT_EQ(make().integerForKey("n"), 2);
  auto expected = others;
  expected.push_back(base);
  std::sort(expected.begin(), expected.end());
  // Afterwards the folder must hold just the three files that are not ours and the domain's file,
  // so every stale temporary was removed and none of the writes collided with them.
  EXPECT_EQ(filesIn(dir_), expected);
}

// A directory in the file's place is reported as a directory, with the change kept in memory and
// no copy promised. The directory and its contents are left alone, and synchronize writes once the
// directory is removed.
TEST_F(UserDefaultsTest, ADirectoryInPlaceOfTheFileIsReportedAsItIs) {
  auto path = make().filePath();
  fs::create_directory(path);
  writeAll(path / "inside", "kept");

  ::testing::internal::CaptureStderr();
  auto d = make();
  EXPECT_FALSE(d.boolForKey("a"));
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_THAT(out, HasSubstr("is a directory"));
  EXPECT_THAT(out, HasSubstr("kept in memory"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("damaged"))) << "no copy is promised";

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(d.setBool(true, "b"));
  out = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("is a directory"));
  EXPECT_THAT(out, HasSubstr("kept in memory"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("damaged")));
  EXPECT_TRUE(d.boolForKey("b"));
  EXPECT_EQ(readFile(path / "inside"), "kept");
  EXPECT_FALSE(fs::exists(damagedCopyOf(path)));

  fs::remove_all(path);
  EXPECT_TRUE(d.synchronize()) << "written once the directory is gone";
  EXPECT_TRUE(make().boolForKey("b"));
}

namespace {
// The search restarts one character after each match, so overlapping matches count: countOf("aaa",
// "aa") is 2.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The settings tests on the main run loop with a manual clock, where the retries of a change
// that waits for the lock run.
class UserDefaultsLockTest : public UserDefaultsTest {
 protected:
  void SetUp() override {
    UserDefaultsTest::SetUp();
    RunLoop::main().reset();
    RunLoop::main().setClock(clock_);
  }
  void TearDown() override {
    // The lock wait is process-wide state, so it is set back to 5 ms with keepAndRetry; otherwise
    // a test that changes it would affect later tests.
    UserDefaults::setLockWait(std::chrono::milliseconds(5), UserDefaults::WhenBusy::keepAndRetry);
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<SteadyClock>());
    UserDefaultsTest::TearDown();
  }
  // Advances the manual clock by `seconds`, running whatever timers fall due in that span.
  void runFor(TimeInterval seconds) { RunLoop::main().runFor(seconds); }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};
}  // namespace

// Another process holding the folder's lock (a containing app suspended while it writes) never
// holds up a write: the change waits in memory, is seen by every object of the domain in this
// process (the keyboard opens its suite anew for each access), and a retry on the run loop
// writes it once the lock is free.
TEST_F(UserDefaultsLockTest, AHeldLockKeepsTheChangeInMemoryUntilARetryWritesIt) {
  SettingsLockHolder holder(dir_);
  ASSERT_TRUE(holder.held());
  ::testing::internal::CaptureStderr();
  {
    UserDefaults d("shared.suite", dir_);
    EXPECT_FALSE(d.setBool(true, "hasFullAccess"));
    EXPECT_TRUE(d.lastWriteFoundTheLockHeld());
  }
  EXPECT_FALSE(UserDefaults("shared.suite", dir_).setObject("kept", "note"));
  EXPECT_FALSE(UserDefaults("shared.suite", dir_).synchronize());
  EXPECT_TRUE(holder.stillHolding()) << "every write returned while the lock was held";

  auto later = make("shared.suite");
  EXPECT_TRUE(later.boolForKey("hasFullAccess")) << "kept in memory, for every object";
  EXPECT_EQ(later.stringForKey("note"), "kept");
  EXPECT_TRUE(later.hasUnsavedChanges());
  EXPECT_EQ(helper({"shared.suite", "get", "hasFullAccess"}), "absent\n");

  // Ten seconds of retries all find the lock held; only one retry timer is pending at any time.
  runFor(10);  // the retries find the lock held as well
  EXPECT_TRUE(holder.stillHolding());
  EXPECT_TRUE(later.hasUnsavedChanges());
  EXPECT_EQ(RunLoop::main().pendingTimers(), 1u) << "one retry waits at a time";

  holder.release();
  // After the lock is released, two seconds are enough for a retry to write both waiting changes.
  runFor(2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(helper({"shared.suite", "get", "hasFullAccess"}), "1\n");
  EXPECT_EQ(helper({"shared.suite", "get", "note"}), "kept\n");
  EXPECT_FALSE(later.hasUnsavedChanges());
  EXPECT_EQ(RunLoop::main().pendingTimers(), 0u) << "no retry is left once it is written";
  // stderr must hold exactly one notice that the lock is held and one that the changes are now
  // written, however many retries ran.
  EXPECT_EQ(countOf(err, "holds the lock"), 1u) << err;
  EXPECT_EQ(countOf(err, "now written"), 1u) << err;
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"shared.suite.json"});
}

// Without a run loop, the next change writes what waited, with it.
TEST_F(UserDefaultsLockTest, TheNextChangeWritesWhatWaitedForTheLock) {
  auto holder = std::make_unique<SettingsLockHolder>(dir_);
  ASSERT_TRUE(holder->held());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(make().setBool(true, "first"));
  holder.reset();
  EXPECT_TRUE(make().setBool(true, "second"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(helper({"test.domain", "get", "first"}), "1\n");
  EXPECT_EQ(helper({"test.domain", "get", "second"}), "1\n");
  RunLoop::main().runUntilIdle();
  runFor(3);  // the retry that was scheduled finds nothing left to write
  EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
}

// A program that reports the busy settings itself (keyboard-cli defaults) waits as long as it
// asks, then has the change refused: nothing is kept to be written behind its back.
TEST_F(UserDefaultsLockTest, ARefusingProgramDropsTheChangeWhenTheLockStaysHeld) {
  SettingsLockHolder holder(dir_);
  ASSERT_TRUE(holder.held());
  UserDefaults::setLockWait(std::chrono::milliseconds(50), UserDefaults::WhenBusy::refuse);
  ::testing::internal::CaptureStderr();
  auto d = make();
  EXPECT_FALSE(d.setBool(true, "isSoundEnabled"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(holder.stillHolding());
  EXPECT_TRUE(d.lastWriteFoundTheLockHeld());
  EXPECT_FALSE(d.hasUnsavedChanges());
  EXPECT_FALSE(d.objectForKey("isSoundEnabled")) << "the refused change is not kept";
  EXPECT_THAT(err, HasSubstr("refused"));
  EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{});
}

// A change that still waits for the lock when the program ends is written if the lock comes
// free within a second, else reported as not written.
TEST_F(UserDefaultsLockTest, AChangeStillWaitingAtExitIsReported) {
  SettingsLockHolder holder(dir_);
  ASSERT_TRUE(holder.held());
  ChildProcess::Options options;
  options.output = ChildProcess::Output::separate;
  auto done = ChildProcess::run(
      {KB_DEFAULTS_HELPER, dir_.string(), "shared.suite", "set", "hasFullAccess", "bool", "true"},
      options);
  EXPECT_EQ(done.status, 1) << "the write is not on disk";
  EXPECT_TRUE(holder.stillHolding());
  EXPECT_THAT(done.err, HasSubstr("\"hasFullAccess\" not written to"));
  EXPECT_THAT(done.err, HasSubstr("still holds the lock"));
  holder.release();
  EXPECT_EQ(helper({"shared.suite", "get", "hasFullAccess"}), "absent\n");
}

// Damaged copies past the last number never block writes: once .damaged.100 is taken, the
// copies are renumbered from .damaged in their order, the oldest dropped (and named) only when
// every name holds one, and the newest copy goes last.
TEST_F(UserDefaultsTest, DamagedCopiesPastTheLastNumberKeepTheNewest) {
  auto numbers = [](int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<int> taken;
    bool dropsOldest;
  };
  std::vector<int> gaps = numbers(1, 40);
  gaps.push_back(60);
  gaps.push_back(100);
  const Case cases[] = {
      {"everyNameTaken", numbers(1, 100), true},
      {"lastNameTakenWithGaps", gaps, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string domain = std::string("full.") + c.name;
    const auto path = make(domain).filePath();
    auto copyName = [&](int number) {
      return fs::path(path.string() + ".damaged" +
                      (number > 1 ? "." + std::to_string(number) : ""));
    };
    for (int n : c.taken) writeAll(copyName(n), "copy " + std::to_string(n));
    std::vector<std::string> expected;
    // Copies are expected in their old order, starting from the second when the oldest is to be
    // dropped.
    for (std::size_t i = c.dropsOldest ? 1 : 0; i < c.taken.size(); ++i)
      expected.push_back("copy " + std::to_string(c.taken[i]));

    // A second round checks that renumbered copies keep working: with every name taken, the oldest
    // is dropped again; with gaps, the next number is free.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const std::string damage = "{\"round\": " + std::to_string(round);
      writeAll(path, damage);
      ::testing::internal::CaptureStderr();
      EXPECT_TRUE(make(domain).setInteger(round, "n"));
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(make(domain).integerForKey("n"), round);
      if (round == 0) {
        EXPECT_THAT(err, HasSubstr("renumbered"));
        EXPECT_EQ(err.find("dropped") != std::string::npos, c.dropsOldest) << err;
        if (c.dropsOldest) {
          EXPECT_THAT(err, HasSubstr("dropped the oldest, " + copyName(1).filename().string()));
        }
      }
      expected.push_back(damage);
      // Only 100 names exist, so the model drops its oldest entry whenever the new damage would
      // make 101.
      if (expected.size() > 100) expected.erase(expected.begin());
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(readFile(copyName(int(i) + 1)), expected[i]) << "copy " << i + 1;
      // The number after the newest copy must still be free, so the copies are numbered with no
      // gap.
      EXPECT_FALSE(fs::exists(copyName(int(expected.size()) + 1)));
    }
    // The copies are removed so they do not remain in the shared folder when the next row runs.
    for (int n = 1; n <= 100; ++n) fs::remove(copyName(n));
  }
}
