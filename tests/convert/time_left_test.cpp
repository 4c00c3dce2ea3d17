#include "convert/time_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using std::chrono::duration;

TEST(TimeLeftText, RoundsToWholeSecondsAndMinutes) {
  const struct {
    double seconds;
    const char* want;
  } cases[] = {
      {0.0, "less than 1 s left"},   {0.499, "less than 1 s left"},   {0.5, "about 1 s left"},
      {20.0, "about 20 s left"},     {59.4, "about 59 s left"},       {59.6, "about 1 min 0 s left"},
      {65.0, "about 1 min 5 s left"}, {3725.0, "about 62 min 5 s left"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeLeftText(duration<double>(c.seconds)), c.want) << c.seconds;
}

// A run on jobs workers side by side, on a simulated clock: file i takes
// seconds(i) on the first worker free after the start-up; the run reports
// the files in their order, each once the one before it is done, as the
// conversion does. When each report comes, and when the last file is done.
struct TSimulatedRun {
  std::vector<double> reports;  // reports[i]: i files done
  double end = 0;
};

TSimulatedRun Simulate(int jobs, int total, const std::function<double(int)>& seconds, double startUp) {
  std::vector<double> free(static_cast<std::size_t>(jobs), startUp);
  std::vector<double> done;
  for (int i = 0; i < total; ++i) {
    const auto worker = std::min_element(free.begin(), free.end());
    *worker += seconds(i);
    done.push_back(*worker);
  }
  TSimulatedRun run;
  double now = 0;
  for (int i = 0; i < total; ++i) {
    run.reports.push_back(now);
    now = std::max(now, done[static_cast<std::size_t>(i)]);
  }
  run.end = now;
  return run;
}

std::chrono::steady_clock::duration Elapsed(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration<double>(seconds));
}

// The run the issue timed: 24 photographs on 15 workers, over in 0.7 s.
// The first report after a file is done said "about 5 s": now nothing is
// said at all, as nothing meaningful could be.
TEST(TimeLeft, SaysNothingOfARunTooShortToTell) {
  const TSimulatedRun run = Simulate(15, 24, [](int) { return 0.35; }, 0.0);
  ASSERT_DOUBLE_EQ(run.end, 0.7);
  TTimeLeft timeLeft(24);
  for (int done = 0; done < 24; ++done) {
    EXPECT_EQ(timeLeft.ReportText(Elapsed(run.reports[done]), done), "") << done << " done";
  }
}

// On a steady run every estimate lies within a quarter of the time the
// run really took to its end. Near the end the reports, which come in the
// files' order, cannot tell the rest more finely than one file's time, so
// there the estimate may be off by that. It shows within the first third of
// any run of twenty files a worker and more.
TEST(TimeLeft, SteadyRunsStayWithinAQuarterOfTheTruth) {
  const struct {
    const char* name;
    std::function<double(int)> seconds;
    double longest;
  } paces[] = {
      {"EqualFiles", [](int) { return 1.0; }, 1.0},
      {"Alternating", [](int i) { return i % 2 == 0 ? 1.2 : 0.8; }, 1.2},
      {"ThreeSizes", [](int i) { return 0.7 + 0.3 * (i % 3); }, 1.3},
  };
  for (const int jobs : {1, 2, 4, 8, 15}) {
    for (const int total : {24, 100, 564}) {
      for (const auto& pace : paces) {
        for (const double startUp : {0.0, 0.5}) {
          SCOPED_TRACE(std::to_string(jobs) + " jobs, " + std::to_string(total) + " files, " + pace.name +
                       ", start-up " + std::to_string(startUp) + " s");
          const TSimulatedRun run = Simulate(jobs, total, pace.seconds, startUp);
          TTimeLeft timeLeft(total);
          std::optional<double> firstShown;
          for (int done = 0; done < total; ++done) {
            const double now = run.reports[done];
            const auto left = timeLeft.Report(Elapsed(now), done);
            if (!left) continue;
            if (!firstShown) firstShown = now;
            const double truth = run.end - now;
            EXPECT_LE(std::abs(left->count() - truth), std::max(truth / 4, pace.longest))
                << done << " done at " << now << " s: " << left->count() << " s left, truly " << truth;
          }
          if (total / jobs >= 20) {
            ASSERT_TRUE(firstShown) << "never shown";
            EXPECT_LE(*firstShown, run.end / 3);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
