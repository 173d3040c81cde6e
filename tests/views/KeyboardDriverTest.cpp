#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

// A text that changes at given times after the wait begins (seconds on the manual clock).
struct SettleCase {
  const char* name;
  std::vector<std::pair<TimeInterval, std::string>> changes;
  bool settles;
  // When it settles: the last change plus the quiet period, within one poll.
  TimeInterval settledAt;
};

void PrintTo(const SettleCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyboardDriverSettleTest : public KeyboardHostTest,
                                 public ::testing::WithParamInterface<SettleCase> {};

TEST_P(KeyboardDriverSettleTest, WaitsForATextThatHasStoppedChanging) {
  const SettleCase& c = GetParam();
  Host& host = start("|");
  KeyboardDriver driver(host);
  std::string text;
  const ClockTime begin = now();
  for (const auto& [at, value] : c.changes) {
    loop().schedule(begin + toDuration(at), [&text, value = value] { text = value; });
  }
  SettleOptions options;
  options.limit = 10;
  options.quiet = 1;
  const bool settled = driver.awaitSettled(
      [&] { return text; }, [](const std::string& t) { return !t.empty(); }, options);
  EXPECT_EQ(settled, c.settles);
  const TimeInterval took = toSeconds(now() - begin);
  EXPECT_GE(took, c.settledAt);
  EXPECT_LE(took, c.settledAt + 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, KeyboardDriverSettleTest,
    ::testing::Values(SettleCase{"AppearsOnce", {{0.3, "done"}}, true, 1.3},
                      SettleCase{
                          "GrowsThenStops", {{0.2, "a"}, {0.7, "ab"}, {1.5, "abc"}}, true, 2.5},
                      // Empty is no answer however long it lasts.
                      SettleCase{"StaysEmpty", {}, false, 10},
                      SettleCase{"EmptiedAgain", {{0.2, "a"}, {0.5, ""}}, false, 10},
                      // Never quiet for a whole second: the limit ends the wait.
                      SettleCase{"NeverQuiet",
                                 {{0.5, "a"},
                                  {1.4, "b"},
                                  {2.3, "c"},
                                  {3.2, "d"},
                                  {4.1, "e"},
                                  {5.0, "f"},
                                  {5.9, "g"},
                                  {6.8, "h"},
                                  {7.7, "i"},
                                  {8.6, "j"},
                                  {9.5, "k"}},
                                 false,
                                 10}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

}  // namespace
