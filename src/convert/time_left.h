#pragma once
// How long the rest of a run will take, as both programs show it.

#include <chrono>
#include <optional>
#include <string>

namespace quorvel {

// "about 1 min 5 s left"; "less than 1 s left" below half a second.
std::string TimeLeftText(std::chrono::duration<double> left);

// The estimate for one run, fed at each file's report. The files are
// converted side by side but reported in their order, so the files in
// flight finish together and their reports come in bursts: the pace is
// measured from the first file done to the first report after a pause,
// and reports that come together count as one moment. Before it has seen
// three times as long as the first file took, the estimate says nothing:
// the first file carries the start-up, and a short run is over before an
// estimate could mean anything.
class TTimeLeft {
 public:
  explicit TTimeLeft(int total) : total_(total) {}

  // done files are finished, elapsed after the run's start. The time the
  // rest will take, or nullopt while there is nothing meaningful to say.
  std::optional<std::chrono::duration<double>> Report(std::chrono::steady_clock::duration elapsed, int done);
  // As Report, in words; "" while there is nothing to say.
  std::string ReportText(std::chrono::steady_clock::duration elapsed, int done);

 private:
  struct TMoment {
    double seconds;
    int done;
  };
  int total_;
  std::optional<TMoment> first_;   // the first report with a file done
  std::optional<TMoment> anchor_;  // the last report after a pause
  double previousSeconds_ = 0;
};

}  // namespace quorvel
