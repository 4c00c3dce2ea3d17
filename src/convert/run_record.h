#pragma once
// What became of one conversion run: the one record that the run fills from
// its own events, the same way for both programs, and that their reports
// are made from (run_report.h).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert/run_events.h"

namespace quorvel {

struct TRunRecord {
  std::string folder;        // the folder converted, as the request named it
  std::string outputFolder;  // where the outputs go, ending with the separator
  bool beside = false;       // the outputs went next to their sources instead
  bool confirmed = false;    // the question was answered Yes
  int total = 0;             // the pictures the run set out to convert; 0: none found, or not asked
  int converted = 0;         // outputs written
  bool stopped = false;      // StopRequested ended the run
  // The output folder's disk was full at a file, which ended the run;
  // empty when it was not (outputFull.path empty).
  TReportOutputFull outputFull;
  // Why the output folder could be neither made nor found; empty: it was there.
  std::string outputFolderFailure;
  std::vector<TReportFailure> failed;
  std::vector<TReportSkipped> skipped;
  std::vector<TReportReplaced> replaced;
  std::vector<TReportOverSizeLimit> overSizeLimit;
  std::vector<TReportDamaged> damaged;  // converted, from damaged files
  std::vector<TReportMetadataLost> lostMetadata;
  std::vector<TExtensionCount> notRead;
  std::chrono::steady_clock::duration elapsed{};  // from the progress shown to its end

  // The pictures whose turn is over: converted, skipped or failed.
  int Done() const;

  // Takes in what event tells. Every event has its case here: a new one
  // must say what it adds to the record before anything compiles.
  void Note(const TRunEvent& event);
};

}  // namespace quorvel
