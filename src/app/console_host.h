#pragma once
// The conversion run's host on a terminal: the question is answered on the
// terminal (or in advance by --yes), and the progress is a line redrawn in
// place, plain lines when the output is not a terminal, or nothing. A
// failure is told when it happens; the rest waits for the report at the end.

#include <chrono>
#include <optional>
#include <string>

#include "convert/conversion.h"
#include "convert/time_left.h"

namespace quorvel {

class TConsoleHost : public TConversionHost {
 public:
  // Progress goes to stdout; the question and failures to stderr.
  TConsoleHost(bool assumeYes, bool quiet);

  // Yes or No on the terminal; the sub-folders are kept by --keep-tree.
  TConfirmationAnswer AskConfirmation(const TConfirmation& question) override;
  // A terminal run is ended by an interrupt, not asked to stop.
  bool StopRequested() override { return false; }
  void Report(const TRunEvent& event) override;

 private:
  void ReportFile(int index, const std::string& fileName);
  void EndProgressLine();

  bool assumeYes_;
  bool quiet_;
  bool redraw_;  // the output is a terminal: one line, redrawn
  bool lineOpen_ = false;
  int total_ = 0;
  std::optional<TTimeLeft> timeLeft_;  // of the run converting
  std::chrono::steady_clock::time_point started_;
};

}  // namespace quorvel
