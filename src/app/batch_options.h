#pragma once
// The command line of quorvel-batch.

#include <string>

#include "convert/conversion.h"

namespace quorvel {

struct TBatchOptions {
  enum class TAction { baConvert, baHelp, baVersion, baRefuse };
  TAction action = TAction::baConvert;
  std::string refusal;  // for baRefuse: what is wrong, for the user
  bool yes = false;
  bool quiet = false;
  bool dryRun = false;  // list what would be converted, write nothing
  // Every choice of the run: the folder, the values the window starts with
  // the first time unless an option sets them, and the options'.
  TConversionRequest request;
};

// Reads argv[1..argc-1]. Never throws for bad input: it is refused.
TBatchOptions ParseBatchOptions(int argc, const char* const* argv);

// The text of --help, the options' part made from the same table the
// parsing reads.
std::string BatchUsage();

}  // namespace quorvel
