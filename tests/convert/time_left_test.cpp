/*
 * Checks the text TimeLeftText gives for a time spent and a count of files done, one named test
 * per table row.
 */
#include "convert/time_left.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel {
namespace {

using std::chrono::milliseconds;

struct TimeLeftCase {
  const char* name;
  milliseconds elapsed;
  // With 20 of 1020 files done in 1300 ms, 1000 remain: 1300 x 1000 / 20 = 65000 ms, shown as 1
  // min 5 s.
  int done, total;
  const char* want;
};
// The rest is taken at the pace of the files done: elapsed x (total - done) / done.
const TimeLeftCase kTimeLeftCases[] = {
    {"NothingDoneYet", milliseconds(5000), 0, 10, ""},
    {"HalfASecondRoundsUp", milliseconds(500), 1, 2, "about 1 s left"},
    {"BelowHalfASecond", milliseconds(499), 1, 2, "less than 1 s left"},
    {"Seconds", milliseconds(10000), 1, 3, "about 20 s left"},
    {"JustBelowAMinute", milliseconds(59400), 1, 2, "about 59 s left"},
    {"AMinute", milliseconds(30000), 1, 3, "about 1 min 0 s left"},
    {"MinutesAndSeconds", milliseconds(1300), 20, 1020, "about 1 min 5 s left"},
    {"AllDone", milliseconds(9000), 3, 3, "less than 1 s left"},
};

// GoogleTest finds this by the argument's type and prints the row's name in a failure instead of
// its raw bytes.
void PrintTo(const TimeLeftCase& c, std::ostream* out) { *out << c.name; }

class TimeLeft : public testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, FollowsThePaceOfTheFilesDone) {
  const TimeLeftCase& c = GetParam();
  EXPECT_EQ(TimeLeftText(c.elapsed, c.done, c.total), c.want);
}

// Row names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Paces, TimeLeft, testing::ValuesIn(kTimeLeftCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
