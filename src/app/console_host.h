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
  // Once the converting has begun, Ctrl-C asks the run to stop after the
  // files in hand (a second one ends the program at once); before, it ends
  // the program, which has written nothing yet.
  bool StopRequested() override;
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
