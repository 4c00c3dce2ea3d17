#pragma once
// The command line of quorvel-batch.

#include <string>

#include "convert/conversion.h"

namespace quorvel {

// The quality the command line encodes at when none is given. The window
// starts at 100, as it always did; a terminal run with nothing else asked
// should make a folder of photographs smaller, which 100 doubles (quality
// 85: bench/README.md).
inline constexpr int kBatchQuality = 85;

struct TBatchOptions {
  enum class TAction { baConvert, baHelp, baVersion, baRefuse };
  TAction action = TAction::baConvert;
  std::string refusal;  // for baRefuse: what is wrong, for the user
  bool yes = false;
  bool quiet = false;
  bool dryRun = false;  // list what would be converted, write nothing
  // Every choice of the run: the folder, the values the window starts with
  // the first time (but kBatchQuality) unless an option sets them, and the
  // options'.
  TConversionRequest request = [] {
    TConversionRequest defaults;
    defaults.Quality = kBatchQuality;
    return defaults;
  }();
};

// Reads argv[1..argc-1]. Never throws for bad input: it is refused.
TBatchOptions ParseBatchOptions(int argc, const char* const* argv);

// The text of --help, the options' part made from the same table the
// parsing reads.
std::string BatchUsage();

}  // namespace quorvel
