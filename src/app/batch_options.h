#pragma once
// The command line of quorvel-batch.

#include <functional>
#include <optional>
#include <string>

#include "convert/conversion.h"
#include "convert/presets.h"

namespace quorvel {

// The quality the command line encodes at when none is given. The window
// starts at 100, as it always did; a terminal run with nothing else asked
// should make a folder of photographs smaller, which 100 doubles (quality
// 85: bench/README.md).
inline constexpr int kBatchQuality = 85;

struct TBatchOptions {
  enum class TAction { baConvert, baHelp, baVersion, baListPresets, baRefuse };
  TAction action = TAction::baConvert;
  std::string refusal;  // for baRefuse: what is wrong, for the user
  bool yes = false;
  bool quiet = false;
  bool dryRun = false;  // list what would be converted, write nothing
  // The file that lists the files to convert instead of the walk's ("-":
  // standard input), its names one a line or NUL-separated; empty: none.
  std::string filesFrom;
  bool nulSeparated = false;
  // How the run reports its pictures on standard output: the summary and
  // lists of the window's report, or a line of JSON a picture.
  enum class TReport { rpText, rpJson };
  TReport report = TReport::rpText;
  // Every choice of the run: the folder, the values the window starts with
  // the first time (but kBatchQuality) unless an option sets them, and the
  // options'.
  TConversionRequest request = [] {
    TConversionRequest defaults;
    defaults.Quality = kBatchQuality;
    return defaults;
  }();
  // The presets, read once --preset or --list-presets is given; their
  // skipped ones are for the user to hear of.
  std::optional<TPresetList> presets;
};

// Reads argv[1..argc-1]. Never throws for bad input: it is refused.
// readPresets gives the presets --preset and --list-presets read (the
// desktop program's: StoredPresets); called at most once. --preset NAME
// sets every choice the preset holds where it stands on the line; an
// option after it takes the place of what the preset set for it, a size
// option (--percent, --width, --height, --fit, --long-edge) of the
// preset's whole size, --output and --keep-tree of its beside, --beside of
// its output folder and sub-folders.
TBatchOptions ParseBatchOptions(int argc, const char* const* argv,
                                const std::function<TPresetList()>& readPresets = [] { return PresetsOf({}); });

// What --list-presets prints: a line a preset, its name, "(built in)" for
// a built-in one, and the options it stands for alone on the line: its
// quality and size always, its other choices where they are not the
// command line's defaults, a text quoted for the shell where it must be.
std::string PresetListing(const TPresetList& list);

// The text of --help, the options' part made from the same table the
// parsing reads.
std::string BatchUsage();

}  // namespace quorvel
