#include "app/batch_options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/paths.h"

namespace quorvel {

namespace {

constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

// Quality and percent are plain ints in the settings; the rest 32-bit.
std::int32_t* FieldOf(TBatchOptions& options, std::string_view longName) {
  TConversionSettings& settings = options.settings;
  if (longName == "jobs") return &options.run.jobs;
  if (longName == "quality") return &settings.Quality;
  if (longName == "percent") return &settings.RelativePercent;
  if (longName == "width") return &settings.TargetWidth;
  if (longName == "height") return &settings.TargetHeight;
  return &settings.SizeThreshold;
}

struct TValueOption {
  std::string_view longName;
  char shortName;
  std::int32_t lowest;
  std::int32_t highest;
};
constexpr TValueOption kValueOptions[] = {
    {"quality", 'q', 0, 100},     {"percent", 'p', 0, 100},        {"width", 'W', 0, kLargest},
    {"height", 'H', 0, kLargest}, {"threshold", 't', 0, kLargest}, {"jobs", 'j', 1, 1024},
};

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The folder as the window names one: no trailing separator unless it is
// the root, so that paths built from it have single separators.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
  return folder;
}

TBatchOptions Refuse(std::string why) {
  TBatchOptions options;
  options.action = TBatchOptions::TAction::baRefuse;
  options.refusal = std::move(why);
  return options;
}

}  // namespace

TBatchOptions ParseBatchOptions(int argc, const char* const* argv) {
  TBatchOptions options;
  std::optional<std::string> folder;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (folder) return Refuse("only one FOLDER can be given (\"" + *folder + "\", \"" + std::string(arg) + "\")");
      folder = std::string(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = TBatchOptions::TAction::baHelp;
      return options;
    }
    if (arg == "--version") {
      options.action = TBatchOptions::TAction::baVersion;
      return options;
    }
    if (arg == "--yes" || arg == "-y") {
      options.yes = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--fast") {
      options.run.fastDecode = true;
      continue;
    }

    // A value option: --name VALUE, --name=VALUE, -n VALUE or -nVALUE.
    const TValueOption* matched = nullptr;
    std::optional<std::string_view> value;
    for (const TValueOption& candidate : kValueOptions) {
      const std::string longForm = "--" + std::string(candidate.longName);
      if (arg == longForm || (arg.size() == 2 && arg[1] == candidate.shortName)) {
        matched = &candidate;
      } else if (arg.starts_with(longForm + "=")) {
        matched = &candidate;
        value = arg.substr(longForm.size() + 1);
      } else if (!arg.starts_with("--") && arg[1] == candidate.shortName) {
        matched = &candidate;
        value = arg.substr(2);
      }
      if (matched != nullptr) break;
    }
    if (matched == nullptr) return Refuse("unknown option " + std::string(arg));
    const std::string name = "--" + std::string(matched->longName);
    if (!value) {
      if (i + 1 >= argc) return Refuse(name + " needs a value");
      value = argv[++i];
    }
    const std::optional<std::int32_t> number = ParseInteger(*value);
    if (!number || *number < matched->lowest || *number > matched->highest) {
      const std::string range = matched->highest == kLargest
                                    ? "a whole number of at least " + std::to_string(matched->lowest)
                                    : "a whole number from " + std::to_string(matched->lowest) + " to " +
                                          std::to_string(matched->highest);
      return Refuse(name + " takes " + range + ", not \"" + std::string(*value) + "\"");
    }
    *FieldOf(options, matched->longName) = *number;
  }
  if (!folder) return Refuse("no FOLDER given");
  if (folder->empty()) return Refuse("the FOLDER is an empty name");
  options.settings.Folder = WithoutTrailingSeparators(*folder);
  return options;
}

std::string BatchUsage() {
  return R"(Usage: quorvel-batch [OPTIONS] FOLDER

Shrinks every picture (*.jpg, *.jpeg, *.img, *.bmp) in FOLDER and all its
sub-folders and writes each as a JPEG file under its own name into
FOLDER/downsampeled/. Source pictures are never changed; pictures already in
FOLDER/downsampeled/ are left alone.

Size: with --width and --height both 0 (Auto) the picture is scaled by
--percent (0 keeps its size); with one of them set the other side follows the
aspect ratio; with both set the picture gets exactly that size. With
--threshold T, only pictures larger than T pixels on both sides are resized.

Options:
  -y, --yes            convert without asking (needed when no terminal can answer)
  -q, --quality Q      JPEG quality, 0 to 100 (default 100)
  -p, --percent P      size in percent when no width or height is set, 0 to 100 (default 100)
  -W, --width W        width in pixels, 0 for Auto (default 0)
  -H, --height H       height in pixels, 0 for Auto (default 0)
  -t, --threshold T    resize only pictures larger than T pixels on both sides (default 0: all)
  -j, --jobs N         convert on N threads (default: one per core); 1 converts
                       one file after the other on one thread. The output is the
                       same for every N.
      --fast           decode JPEG files that are resized the cheaper way: at
                       1/2, 1/4 or 1/8 of their size where the picture stays
                       at least twice the target size (from 25 % down), and
                       with the integer DCT and no block smoothing, then
                       resize to the target: much faster from 25 % down,
                       barely faster at 50 %, and the output
                       differs from the default (slightly softer or sharper
                       detail); sizes are the same
      --quiet          show no progress
  -h, --help           show this text
      --version        show the version

Exit status: 0 when the run completed (files that could not be read are
listed as skipped), 1 when an error ended the run, 2 for a bad command line.
)";
}

}  // namespace quorvel
