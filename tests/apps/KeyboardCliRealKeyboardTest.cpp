#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

// keyboard-cli as its own process with the principal class that Info names (the real keyboard),
// its settings in a folder of this test.
class KeyboardCliRealKeyboardTest : public ::testing::Test {
 protected:
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };

  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("keyboard-cli-real-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "defaults");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), KEYBOARD_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"KEYBOARD_DEFAULTS_DIR=" + (dir_ / "defaults").string()};
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      if (entry.rfind("KEYBOARD_DEFAULTS_DIR=", 0) != 0 &&
          entry.rfind("KEYBOARD_PRINCIPAL_CLASS=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto outPath = dir_ / "out.txt";
    const auto errPath = dir_ / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    Result r;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << KEYBOARD_CLI;
      return r;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
  }

  static std::string documentLine(const std::string& out) {
    const auto at = out.rfind("document: ");
    if (at == std::string::npos) return {};
    auto end = out.find('\n', at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  std::filesystem::path dir_;
};

TEST_F(KeyboardCliRealKeyboardTest, TypesWithAutoShiftAndThePeriodKey) {
  struct Case {
    std::vector<std::string> options;
    std::string steps;
    std::string document;
  };
  const std::vector<Case> cases = {
      {{}, "type hello world", "document: Hello world|"},
      {{}, "type hello world.how are you", "document: Hello world. How are you|"},
      {{"--document", "Hi|"}, "tap space; tap space", "document: Hi. |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    std::vector<std::string> args{"run"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-e");
    args.push_back(c.steps);
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(documentLine(r.out), c.document) << r.out << r.err;
  }
}

// The app runs the real keyboard, also when named; the test keyboard is not in it.
TEST_F(KeyboardCliRealKeyboardTest, TheAppKnowsTheRealKeyboardOnly) {
  const Result named = run({"run", "--principal", "KeyboardViewController", "-e", "type hi"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(documentLine(named.out), "document: Hi|") << named.out << named.err;

  const Result test = run({"run", "--principal", "TestKeyboardViewController", "-e", "type hi"});
  EXPECT_EQ(test.status, 2);
  EXPECT_NE(test.err.find("'TestKeyboardViewController' is not a registered class"),
            std::string::npos)
      << test.err;
}

}  // namespace
