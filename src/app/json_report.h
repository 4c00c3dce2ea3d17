#pragma once
// A run's pictures as JSON lines, for the programs a pipeline hands them to:
// made from the run's events (run_events.h), one object a picture, written
// as soon as the picture's turn is over, in the run's order.
//
//   {"source": "PHOTOS/a.jpg", "output": "PHOTOS/downsampeled/a.jpg",
//    "status": "converted",
//    "before": {"width": 4032, "height": 3024, "bytes": 3514207},
//    "after": {"width": 2016, "height": 1512, "bytes": 802115},
//    "reasons": []}
//
// status is "converted", "damaged" (converted, from a file decoded past
// damage), "skipped" (the file could not be read) or "failed" (a full disk
// included); output, before and after are null where nothing is known of
// them (a file skipped or failed); reasons holds, in words, why the file was
// skipped or failed, or what a converted one lacks: the damage decoded past,
// metadata lost, a file-size limit missed even at quality 1, an earlier
// output of the same name replaced.
// Names that are no UTF-8 have U+FFFD for their bytes that are none: JSON
// holds text only.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/run_events.h"

namespace quorvel {

class TJsonLines {
 public:
  // Writes to out, flushed after each line.
  explicit TJsonLines(std::FILE* out) : out_(out) {}

  // Takes in what event tells; a line is written when the next file's turn
  // begins or the converting ends.
  void Note(const TRunEvent& event);

 private:
  struct TPicture {
    std::string source;
    std::string output;
    std::string status = "skipped";
    bool written = false;
    bool damaged = false;
    TReportWritten sizes;
    std::vector<std::string> reasons;
  };
  void Write();

  std::FILE* out_;
  std::optional<TPicture> picture_;  // the one whose turn it is
};

}  // namespace quorvel
