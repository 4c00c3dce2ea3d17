/*
 * Turns the arguments of quorvel-batch into a TBatchOptions, and writes the help and the preset
 * list that go with them. ParseBatchOptions walks the arguments once from left to right: Match
 * finds the row of kOptions an argument names, and the row's function writes into the options, so
 * a repeated option keeps its last value. A bad argument ends the walk through Refuse, whose
 * result carries a message in place of settings. Rules that concern several options are checked
 * after the walk. BatchUsage reads the same table, and PresetListing goes the other way, from a
 * preset's choices back to options.
 */
#include "app/batch_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "convert/name_pattern.h"
#include "convert/picture_formats.h"
#include "core/paths.h"
#include "imageio/jpeg_coding.h"
#include "imageio/metadata_policy.h"

namespace quorvel {

namespace {

// As a row's highest value this stands for "no upper limit": ParseBatchOptions then words a
// refusal as "at least 1" instead of quoting the largest 32-bit number.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

// A word an option takes as its value, and what it means.
struct TChoice {
  // Compared with == by ParseBatchOptions, so it must be typed exactly, letter case included.
  std::string_view word;
  std::string_view help;  // each '\n' starts a new line under the first
};

// The parts of a run's choices a preset sets that an option after it takes
// the place of as a whole (ClearPresetParts).
enum TPresetPart : unsigned {
  // One bit each, so that a row can name several at once and ParseBatchOptions can drop them
  // singly. ppAll is 1 + 2 + 4 + 8; a new part needs the next power of two, its bit in ppAll and
  // its own branch in ClearPresetParts.
  ppSize = 1,          // the relative size, the width, the height, the fit
  ppOutputFolder = 2,  // the other folder
  ppBeside = 4,        // beside the sources
  ppKeepTree = 8,      // the sub-folders
  ppAll = 15,
};

// One option of the command line: its names, the value it takes (if any)
// and the range that value must lie in, or the words it may be, what it
// sets, and its help. The table below is the only place an option is
// described; parsing and --help both read it.
struct TOptionRow {
  // The '0' of --null is the digit, a real short name, and not the '\0' that means there is none.
  char shortName;              // '\0': long name only
  // Written without its dashes. kExclusive refers to options by this same text, so a name changed
  // here must change there too, or its pairs are no longer caught.
  std::string_view longName;
  // Decides more than the help: only when this is set does Match accept --name=VALUE and -nVALUE,
  // and does ParseBatchOptions consume the next argument.
  std::string_view valueName;  // empty: a switch that takes no value
  // Both ends are allowed values. Switches and options that take words or text put 0 and 0 here,
  // which nothing compares with.
  std::int32_t lowest;
  std::int32_t highest;
  // apply gets the number, or the index of the word among choices.
  void (*apply)(TBatchOptions& options, std::int32_t value);
  // The help text; each '\n' starts a new line under the first.
  std::string_view help;
  // For a value that is neither a number nor a word: sets it, or gives the
  // refusal (Takes), empty when it can. apply and the range are then unused.
  std::string (*applyText)(TBatchOptions& options, std::string_view value) = nullptr;
  std::span<const TChoice> choices = {};  // not empty: the value is one of these words
  // What the option takes the place of in a preset given before it.
  unsigned overrides = 0;
  // It reads the presets (TBatchOptions::presets) before it applies.
  bool readsPresets = false;
};

using A = TBatchOptions::TAction;

// Accepts the text only if all of it is a number. from_chars stops at the first character it
// cannot use, so "12px" yields 12 with end short of the text's end and is turned down. A leading
// minus is read, a plus or a blank is not, and a number outside 32 bits comes back as an error.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What an option's refusal of value says: "takes <what>, not "<value>"".
std::string Takes(std::string_view what, std::string_view value) {
  // Begins with the verb because ParseBatchOptions puts the option's name in front: --quality
  // takes a whole number from 0 to 100, not "high".
  return "takes " + std::string(what) + ", not \"" + std::string(value) + "\"";
}

// "2000x1500": both sides at least 1.
std::string ApplyBox(TBatchOptions& options, std::string_view value) {
  // Without an x this is npos: the whole text is then read as the width and the height stays
  // empty, which is refused. Only the first x splits, so "20x15x3" fails on the height "15x3".
  const std::size_t x = value.find_first_of("xX");
  const std::optional<std::int32_t> width = ParseInteger(value.substr(0, x));
  const std::optional<std::int32_t> height =
      x == std::string_view::npos ? std::nullopt : ParseInteger(value.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1) {
    return Takes("a width and a height of at least 1 joined by x, such as 2000x1500", value);
  }
  options.request.TargetWidth = *width;
  options.request.TargetHeight = *height;
  // Marks the two sides as limits to stay inside. Without it the same width and height would ask
  // for exactly that size, whatever the picture's aspect ratio.
  options.request.FitInsideBox = true;
  return {};
}

// The units a file size may be given in, as GNU's tools read them: K and M
// count in powers of 1024, KB and MB in powers of 1000. Letters in any case
// (written here in upper case).
struct TSizeUnit {
  // ApplyFileSize compares this with the typed letters after raising them to upper case, so a unit
  // written here in lower case would never match.
  std::string_view suffix;
  std::uint64_t bytes;
};
constexpr TSizeUnit kSizeUnits[] = {
    {"", 1}, {"K", 1024}, {"KIB", 1024}, {"KB", 1000}, {"M", 1024 * 1024}, {"MIB", 1024 * 1024}, {"MB", 1000 * 1000},
};

// "500K": a whole number of at least 1 and a unit.
std::string ApplyFileSize(TBatchOptions& options, std::string_view value) {
  // Unsigned, so from_chars does not accept a minus sign and "-5" is refused without a test of its
  // own.
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error == std::errc() && end != value.data() && number > 0) {
    // All that follows the digits has to be a unit: "1.5M" leaves ".5M" and "500 K" leaves " K"
    // with its blank, and neither is in the table. A bare number leaves the empty suffix, which
    // counts single bytes.
    std::string suffix(value.substr(static_cast<std::size_t>(end - value.data())));
    for (char& letter : suffix) letter = AsciiUpper(letter);
    for (const TSizeUnit& unit : kSizeUnits) {
      // Dividing the limit instead of multiplying the number tests for overflow before it can
      // happen. A number too large for its unit falls through to the refusal and does not wrap
      // round to a small limit.
      if (suffix != unit.suffix || number > std::numeric_limits<std::uint64_t>::max() / unit.bytes) continue;
      // 500K becomes 500 * 1024 = 512000 bytes, 500KB becomes 500000, and 2m becomes 2097152.
      options.request.MaxFileBytes = number * unit.bytes;
      return {};
    }
  }
  return Takes("a size of at least 1 byte, such as 500000, 500K, 500KB or 2M", value);
}

std::string ApplyOutputFolder(TBatchOptions& options, std::string_view value) {
  // An empty value does reach this function: --output= hands one over instead of taking the next
  // argument.
  if (value.empty()) return Takes("a folder name", value);
  options.request.OutputFolder = WithoutTrailingSeparators(std::string(value));
  return {};
}

std::string ApplyNamePattern(TBatchOptions& options, std::string_view value) {
  // Problem answers with the end of a sentence that the refusal completes after quoting the
  // pattern; an empty answer means the pattern can be used.
  if (const std::string problem = TNamePattern::Problem(value); !problem.empty()) {
    return "takes a name pattern such as {name}_small.jpg, and \"" + std::string(value) + "\" " + problem;
  }
  options.request.NamePattern = std::string(value);
  return {};
}

// "jpeg,bmp": formats read, by the names of the format table.
std::string ApplyFormats(TBatchOptions& options, std::string_view list) {
  // Names are gathered as bits, so their order does not matter and one given twice counts once.
  // The request gets the set only after the last name has passed.
  TFormatSet formats = 0;
  // With <= the loop runs once more when start equals the size, so an empty list, or the nothing
  // after a final comma, is looked up as an empty name and not silently dropped. "jpeg,bmp" gives
  // the ranges 0 to 4 and 5 to 8; start is then 9 and the loop ends.
  for (std::size_t start = 0; start <= list.size();) {
    // After the last comma find returns npos, which min turns into the end of the list.
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string_view name = list.substr(start, end - start);
    const TPictureFormat* format = PictureFormatNamed(name);
    // A format can be in the table and still not be read. Both cases are refused with the list of
    // names that would do, and the second adds the format's title to say why a known name was
    // turned down.
    if (format == nullptr || !IsRead(*format)) {
      std::string known;
      for (const TPictureFormat& each : PictureFormats()) {
        if (IsRead(each)) known += (known.empty() ? "" : ", ") + std::string(each.name);
      }
      return Takes("names of formats read, joined by commas (" + known + ")", name) +
             (format != nullptr ? ": " + std::string(format->title) + " files are not read" : "");
    }
    formats |= FormatSetOf(*format);
    start = end + 1;
  }
  options.request.Formats = formats;
  return {};
}

// "#RRGGBB", "RRGGBB", "white" or "black".
std::string ApplyBackground(TBatchOptions& options, std::string_view given) {
  // A copy to cut down, so that the refusal can still quote what was typed.
  std::string_view colour = given;
  // The two words count only in lower case and without a '#': "#white" is not replaced here, loses
  // its '#' below and then fails on its length.
  if (colour == "white") colour = "ffffff";
  if (colour == "black") colour = "000000";
  if (colour.starts_with('#')) colour.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(colour.data(), colour.data() + colour.size(), value, 16);
  // The length is tested as well because from_chars would take "fff" as the number 0x000FFF, a
  // dark colour nobody asked for. Digits may be in either case.
  if (colour.size() != 6 || error != std::errc() || end != colour.data() + colour.size()) {
    return Takes("a colour as #RRGGBB in hexadecimal, white or black", given);
  }
  // Each cast keeps the lowest 8 bits. For "#FF8000" the shift by 16 leaves FF, or 255, the shift
  // by 8 leaves FF80, cut to 80, or 128, and the last byte is 0.
  options.request.Background = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                            static_cast<std::uint8_t>(value)};
  return {};
}
// The metadata policies' names and what each keeps, from their own table.
constexpr auto kMetadataChoices = [] {
  // Filled in the order of kMetadataPolicies, so the index the parser finds among these words is
  // also the index of the policy; the function of --metadata relies on that.
  std::array<TChoice, std::size(kMetadataPolicies)> choices{};
  for (std::size_t i = 0; i < choices.size(); ++i) choices[i] = {kMetadataPolicies[i].name, kMetadataPolicies[i].keeps};
  return choices;
}();

// The order matters: the function of --report takes index 1 as JSON and any other index as text,
// so a new word belongs after these two.
constexpr TChoice kReportChoices[] = {
    {"text", "the progress, the summary and the lists of\nfiles (default)"},
    {"json", "a JSON object a line for each picture, in the\nrun's order; the summary and the lists go to\nstandard error"},
};

std::string ApplyFilesFrom(TBatchOptions& options, std::string_view value) {
  if (value.empty()) return Takes("a file name, or - for standard input", value);
  options.filesFrom = std::string(value);
  return {};
}

// "Holiday": the preset of that name sets every choice it holds.
std::string ApplyPreset(TBatchOptions& options, std::string_view name) {
  // Needs options.presets to hold a list, since an empty optional must not be dereferenced.
  // ParseBatchOptions sees to it beforehand for rows with readsPresets, which the row of --preset
  // must therefore keep.
  const TPresetList& list = *options.presets;
  if (const TPreset* preset = FindPreset(list, name)) {
    ApplyPresetChoices(preset->choices, options.request);
    return {};
  }
  // Reached only when no usable preset has the name. One that was left out while the settings were
  // read is then refused with its own reason, not as an unknown name.
  for (const TSkippedPreset& skipped : list.skipped) {
    if (SamePresetName(skipped.name, name)) {
      return "cannot use the preset \"" + skipped.name + "\" of the desktop program's settings: " + skipped.reason;
    }
  }
  std::string names;
  for (const TPreset& preset : list.presets) names += (names.empty() ? "" : ", ") + preset.name;
  return Takes("the name of a preset (" + names + ")", name);
}

// The samplings' names, from their own table.
constexpr auto kSubsamplingChoices = [] {
  // Keeps the order of kChromaSubsamplings, which the function of --subsampling indexes with the
  // position of the word found here.
  std::array<TChoice, std::size(kChromaSubsamplings)> choices{};
  for (std::size_t i = 0; i < choices.size(); ++i) choices[i] = {kChromaSubsamplings[i].name, kChromaSubsamplings[i].help};
  return choices;
}();


// What a picture decoded past damage in its file becomes.
constexpr TChoice kFailOnChoices[] = {
    {"none", "convert what it holds and list it at the end\n(default)"},
    {"damage", "it fails, as a file that cannot be decoded"},
};

// The rows appear in --help in this order, and Match returns the first that fits, so both kinds of
// name must stay unique. A row with applyText passes nullptr for apply; each other row must have a
// function there, because ParseBatchOptions calls it without a test.
constexpr TOptionRow kOptions[] = {
    {'y', "yes", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.yes = true; },
     "convert without asking (needed when no terminal can\nanswer)"},
    {'q', "quality", "Q", 0, 100, [](TBatchOptions& o, std::int32_t v) { o.request.Quality = v; },
     "JPEG quality, 0 to 100 (default 85)"},
    {'p', "percent", "P", 0, 100, [](TBatchOptions& o, std::int32_t v) { o.request.RelativePercent = v; },
     "size in percent when no width or height is set,\n0 to 100 (default 100; 0 keeps the size)", nullptr, {},
     ppSize},
    {'W', "width", "W", 0, kLargest, [](TBatchOptions& o, std::int32_t v) { o.request.TargetWidth = v; },
     "width in pixels, 0 for Auto (default 0)", nullptr, {}, ppSize},
    {'H', "height", "H", 0, kLargest, [](TBatchOptions& o, std::int32_t v) { o.request.TargetHeight = v; },
     "height in pixels, 0 for Auto (default 0)", nullptr, {}, ppSize},
    {'t', "threshold", "T", 0, kLargest, [](TBatchOptions& o, std::int32_t v) { o.request.SizeThreshold = v; },
     "resize only pictures larger than T pixels on both sides\n(default 0: all)"},
    {'\0', "fit", "WxH", 0, 0, nullptr,
     "scale each picture, keeping its aspect ratio, to the\n"
     "largest size inside W x H pixels (as it stands upright);\n"
     "one already inside keeps its size",
     ApplyBox, {}, ppSize},
    {'\0', "long-edge", "N", 1, kLargest,
     [](TBatchOptions& o, std::int32_t v) {
       // A square box serves for either orientation: whichever side is longer meets the limit
       // first. With 1600, a 4000 x 3000 picture becomes 1600 x 1200 and a 3000 x 4000 one 1200 x
       // 1600.
       o.request.TargetWidth = o.request.TargetHeight = v;
       o.request.FitInsideBox = true;
     },
     "the same as --fit NxN: the longer side becomes N pixels,\n"
     "unless it is shorter already",
     nullptr, {}, ppSize},
    {'\0', "max-size", "SIZE", 0, 0, nullptr,
     "make each file at most SIZE bytes (500K, 2M; K and M\n"
     "count 1024s, KB and MB 1000s) at the highest quality up\n"
     "to --quality that fits; one that does not fit even at\n"
     "quality 1 is written at quality 1 and listed at the end",
     ApplyFileSize},
    {'o', "output", "DIR", 0, 0, nullptr,
     "write the outputs into DIR (made as needed) instead of\n"
     "FOLDER/downsampeled/; pictures in DIR are not converted.\n"
     "Refused when DIR is FOLDER or holds pictures being\n"
     "converted where outputs would go",
     ApplyOutputFolder, {}, ppBeside},
    {'\0', "beside", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.Beside = true; },
     "write each output next to its source instead of into\n"
     "FOLDER/downsampeled/, named by --name; refused before\n"
     "anything is written where an output would take the\n"
     "name of a file there, a source above all",
     nullptr, {}, ppOutputFolder | ppKeepTree},
    {'\0', "name", "PATTERN", 0, 0, nullptr,
     "name the outputs by PATTERN, the whole name with its\n"
     "extension: {name} (the source's name without its\n"
     "extension), {ext} (its extension), {width} and\n"
     "{height} (the output's), {date} (when it was taken, or\n"
     "else the file's day, as YYYY-MM-DD), {n} (its number,\n"
     "as many digits as the count has); a / makes a\n"
     "sub-folder: {name}_small.jpg, {date}/{n}.jpg. Without\n"
     "it a JPEG or bitmap picture keeps its name and another\n"
     "gets .jpg in place of its extension",
     ApplyNamePattern},
    {'k', "keep-going", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.KeepGoing = true; },
     "go on with the next file when a file fails, and list\n"
     "every failed file at the end (exit status 1 when any\n"
     "failed)"},
    {'\0', "fail-on", "WHAT", 0, 0,
     [](TBatchOptions& o, std::int32_t v) { o.request.FailOnDamage = kFailOnChoices[v].word == "damage"; },
     "what a picture from a damaged file (cut short, a\n"
     "checksum that does not match, the decoder's warnings)\n"
     "becomes; its gaps come out gray:",
     nullptr, kFailOnChoices},
    {'\0', "keep-tree", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.KeepTree = true; },
     "write each picture under its sub-folder path inside\n"
     "the output folder, so that same-named pictures in\n"
     "different sub-folders all keep their outputs",
     nullptr, {}, ppBeside},
    {'n', "dry-run", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.dryRun = true; },
     "list every picture with its size and the size it\n"
     "would get; write nothing"},
    {'\0', "no-rotate", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.Rotate = false; },
     "keep the stored orientation of pictures: by default a\n"
     "picture that its Exif data says is stored turned or\n"
     "mirrored is turned upright first, and the sizes apply\n"
     "to the picture as people see it"},
    {'\0', "optimize", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.JpegCoding.optimizeHuffman = true; },
     "Huffman tables made for each picture: smaller files\n"
     "with the same pixels, still baseline JPEG"},
    {'\0', "progressive", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.JpegCoding.progressive = true; },
     "write progressive JPEG files, which show coarse first\n"
     "and sharpen as they load (usually a little smaller)"},
    {'\0', "subsampling", "S", 0, 0,
     [](TBatchOptions& o, std::int32_t v) { o.request.JpegCoding.subsampling = kChromaSubsamplings[v].subsampling; },
     "how finely colour is kept beside brightness:", nullptr, kSubsamplingChoices},
    {'\0', "metadata", "WHAT", 0, 0,
     [](TBatchOptions& o, std::int32_t v) { o.request.Metadata = kMetadataPolicies[v].policy; },
     "what each output keeps of its source's Exif, XMP and\n"
     "IPTC metadata (the colour profile always stays); the\n"
     "default keeps when and with what a photo was taken, and\n"
     "drops where:",
     nullptr, kMetadataChoices},
    {'\0', "no-keep-dates", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.KeepDates = false; },
     "give outputs the time of writing as their modification\n"
     "time; by default each gets its source's, so that what\n"
     "sorts by file date sorts them as they were taken"},
    {'j', "jobs", "N", 1, 1024, [](TBatchOptions& o, std::int32_t v) { o.request.Jobs = v; },
     "convert on N threads (default: one per processor); 1\n"
     "converts one file after the other on one thread. The\n"
     "output is the same for every N."},
    {'\0', "formats", "LIST", 0, 0, nullptr,
     "convert only the formats LIST names, separated by\n"
     "commas (default: all of them; see Formats above); for\n"
     "example jpeg,bmp converts what this program converted\n"
     "before it read other formats",
     ApplyFormats},
    {'\0', "background", "COLOR", 0, 0, nullptr,
     "the colour that transparent parts of a picture become,\n"
     "as #RRGGBB, white or black (default white): JPEG has\n"
     "no transparency",
     ApplyBackground},
    {'\0', "fast", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.request.FastDecode = true; },
     "decode JPEG and WebP files that are resized the\n"
     "cheaper way, then resize to the target: JPEG at 1/2,\n"
     "1/4 or 1/8 of its size where the picture stays at\n"
     "least twice the target size (from 25 % down), with the\n"
     "integer DCT and no block smoothing; a still WebP by\n"
     "libwebp's scaler at twice the target size. Much faster\n"
     "from 25 % down, barely faster at 50 %, and\n"
     "the output differs from the default (slightly softer\n"
     "or sharper detail); sizes are the same"},
    {'\0', "files-from", "LIST", 0, 0, nullptr,
     "convert the files LIST names, one a line (- reads\n"
     "them from standard input), instead of those found\n"
     "below FOLDER: each must lie below FOLDER, and gets the\n"
     "output it would get there. Files of other formats are\n"
     "passed over, as the walk passes them over",
     ApplyFilesFrom},
    {'0', "null", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.nulSeparated = true; },
     "the names in LIST end with a NUL byte, not a line end\n"
     "(find -print0): any name can be given"},
    {'\0', "report", "HOW", 0, 0,
     [](TBatchOptions& o, std::int32_t v) { o.report = v == 1 ? TBatchOptions::TReport::rpJson : TBatchOptions::TReport::rpText; },
     "what standard output says of the pictures:", nullptr, kReportChoices},
    {'\0', "preset", "NAME", 0, 0, nullptr,
     "take every choice the preset NAME holds: size,\n"
     "quality, file-size limit, metadata, formats, names,\n"
     "where the outputs go, sub-folders, JPEG coding; options\n"
     "after it change what they set. The desktop program\n"
     "saves presets of its own; see --list-presets",
     ApplyPreset, {}, 0, true},
    {'\0', "list-presets", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.action = A::baListPresets; },
     "list the presets, built in and saved, with the options\n"
     "each stands for",
     nullptr, {}, 0, true},
    {'\0', "quiet", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.quiet = true; }, "show no progress"},
    {'h', "help", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.action = A::baHelp; }, "show this text"},
    {'\0', "version", "", 0, 0, [](TBatchOptions& o, std::int32_t) { o.action = A::baVersion; },
     "show the version"},
};

// Options that set the same values: neither may be given with the other.
constexpr std::pair<std::string_view, std::string_view> kExclusive[] = {
    {"fit", "width"}, {"fit", "height"}, {"long-edge", "width"}, {"long-edge", "height"}, {"fit", "long-edge"},
    {"beside", "output"}, {"beside", "keep-tree"}, {"report", "dry-run"},
};

// Starts from fresh options, so nothing parsed before the mistake reaches the caller; action and
// refusal are all that is set.
TBatchOptions Refuse(std::string why) {
  TBatchOptions options;
  options.action = A::baRefuse;
  options.refusal = std::move(why);
  return options;
}

// The row arg names, and the value written into it (--name=VALUE, -nVALUE).
const TOptionRow* Match(std::string_view arg, std::optional<std::string_view>& value) {
  // Sets value only when it is written into the argument itself. An untouched value tells
  // ParseBatchOptions to take the next argument, while --output= sets an empty one and so leaves
  // the next argument alone.
  for (const TOptionRow& row : kOptions) {
    const std::string longForm = "--" + std::string(row.longName);
    if (arg == longForm) return &row;
    // The "=" belongs to the prefix compared, so a longer name that merely starts with this one
    // does not match. A switch with a value, such as --yes=1, matches no row and is reported as
    // unknown.
    if (!row.valueName.empty() && arg.starts_with(longForm + "=")) {
      value = arg.substr(longForm.size() + 1);
      return &row;
    }
    // Reading arg[1] relies on the caller, which sends only arguments of two characters or more
    // here.
    if (row.shortName != '\0' && !arg.starts_with("--") && arg[1] == row.shortName) {
      if (arg.size() == 2) return &row;
      // The rest of the argument is the value, as in -q90; -q=90 would give "=90", which is no
      // number. Switches cannot be run together: -yk fits no row.
      if (!row.valueName.empty()) {
        value = arg.substr(2);
        return &row;
      }
    }
  }
  return nullptr;
}

// Puts back what a preset set of parts, to the command line's defaults.
void ClearPresetParts(TConversionRequest& request, unsigned parts) {
  // Taken from a new TBatchOptions, so that a cleared part ends up as it would be had no preset
  // been given.
  const TConversionRequest defaults = TBatchOptions().request;
  if ((parts & ppSize) != 0) {
    request.RelativePercent = defaults.RelativePercent;
    request.TargetWidth = defaults.TargetWidth;
    request.TargetHeight = defaults.TargetHeight;
    request.FitInsideBox = defaults.FitInsideBox;
  }
  if ((parts & ppOutputFolder) != 0) request.OutputFolder = defaults.OutputFolder;
  if ((parts & ppBeside) != 0) request.Beside = defaults.Beside;
  if ((parts & ppKeepTree) != 0) request.KeepTree = defaults.KeepTree;
}

}  // namespace

TBatchOptions ParseBatchOptions(int argc, const char* const* argv, const std::function<TPresetList()>& readPresets) {
  TBatchOptions options;
  unsigned presetParts = 0;  // what the last preset set that no option has taken the place of yet
  // Empty until a FOLDER is seen, which keeps "none given" apart from a FOLDER given as an empty
  // string; each has its own refusal at the end.
  std::optional<std::string> folder;
  // The views point at the names in kOptions, which last as long as the program.
  std::set<std::string_view> given;  // long names
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty argument and a lone "-" count as the FOLDER too. After "--" so does anything, which
    // is how a folder whose name starts with a dash can be given.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (folder) return Refuse("only one FOLDER can be given (\"" + *folder + "\", \"" + std::string(arg) + "\")");
      folder = std::string(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string_view> value;
    const TOptionRow* row = Match(arg, value);
    if (row == nullptr) return Refuse("unknown option " + std::string(arg));
    const std::string name = "--" + std::string(row->longName);
    // The long name is kept whichever form was typed, so -W and --width are the same to the check
    // against kExclusive.
    given.insert(row->longName);
    // Calls readPresets at most once, and not at all on a line that uses no presets.
    if (row->readsPresets && !options.presets) options.presets = readPresets();
    // Has to come before the option applies, or it would wipe the option's own value. If a preset
    // asks for 1600 x 1200, a later --width 800 first puts both sides back to their defaults, so
    // the result is 800 wide with an automatic height and not 800 x 1200.
    ClearPresetParts(options.request, presetParts & row->overrides);
    // Once replaced, a part belongs to the options. With --width 800 --height 600 after a preset,
    // the second option finds ppSize gone, clears nothing, and the width of 800 stays.
    presetParts &= ~row->overrides;
    // A preset may set any of the parts, so all of them count as its own again, even those an
    // earlier option had taken over.
    if (row->applyText == ApplyPreset) presetParts = ppAll;
    // Stays 0 for a switch, whose function ignores it.
    std::int32_t number = 0;
    if (!row->valueName.empty()) {
      if (!value) {
        if (i + 1 >= argc) return Refuse(name + " needs a value");
        // Taken whatever it looks like, even with a dash in front. That makes "--files-from -"
        // work, and lets "--quality -5" be refused for its range and not as an unknown option.
        value = argv[++i];
      }
      if (row->applyText != nullptr) {
        const std::string refusal = row->applyText(options, *value);
        if (!refusal.empty()) return Refuse(name + " " + refusal);
        continue;
      }
      if (!row->choices.empty()) {
        const auto choice = std::find_if(row->choices.begin(), row->choices.end(),
                                         [&](const TChoice& c) { return c.word == *value; });
        if (choice == row->choices.end()) {
          std::string words;
          for (const TChoice& c : row->choices) words += (words.empty() ? "" : ", ") + std::string(c.word);
          return Refuse(name + " " + Takes("one of " + words, *value));
        }
        // Passes the position of the word, not the word; the row's function looks up its meaning
        // in a table of the same order.
        row->apply(options, static_cast<std::int32_t>(choice - row->choices.begin()));
        continue;
      }
      const std::optional<std::int32_t> parsed = ParseInteger(*value);
      if (!parsed || *parsed < row->lowest || *parsed > row->highest) {
        // With --long-edge this says "a whole number of at least 1", with --jobs "a whole number
        // from 1 to 1024".
        const std::string range = row->highest == kLargest
                                      ? "a whole number of at least " + std::to_string(row->lowest)
                                      : "a whole number from " + std::to_string(row->lowest) + " to " +
                                            std::to_string(row->highest);
        return Refuse(name + " " + Takes(range, *value));
      }
      number = *parsed;
    }
    row->apply(options, number);
    // --help and --version answer at once, whatever else is on the line.
    if (options.action != A::baConvert) return options;
  }
  // Checked after the walk, so the order on the line makes no difference. Only options actually
  // typed are in given, so --output may follow a preset that writes beside the sources.
  for (const auto& [first, second] : kExclusive) {
    if (given.contains(first) && given.contains(second)) {
      return Refuse("--" + std::string(first) + " and --" + std::string(second) + " cannot be given together");
    }
  }
  // Has to wait for the end of the line too, since --files-from may come after -0.
  if (options.nulSeparated && options.filesFrom.empty()) return Refuse("-0 needs --files-from: it tells how LIST ends its names");
  if (!folder) return Refuse("no FOLDER given");
  if (folder->empty()) return Refuse("the FOLDER is an empty name");
  options.request.Folder = WithoutTrailingSeparators(*folder);
  return options;
}

// Puts the text together from three sources: the fixed paragraphs here, the table of formats, and
// kOptions with the words of its choices. A new format that is read, or a new option, shows up
// without a change here.
std::string BatchUsage() {
  std::string usage = R"(Usage: quorvel-batch [OPTIONS] FOLDER

Shrinks every picture of the formats below in FOLDER and all its sub-folders
and writes each as a JPEG file under its own name into FOLDER/downsampeled/
(or the folder --output names, or beside it with --beside, named by --name).
Source pictures are never changed; pictures already in the output folder are
left alone.

Size: with --width and --height both 0 (Auto) the picture is scaled by
--percent (0 keeps its size); with one of them set the other side follows the
aspect ratio; with both set the picture gets exactly that size. --fit and
--long-edge keep the aspect ratio and never enlarge. With --threshold T, only
pictures larger than T pixels on both sides are resized.

Formats, by the names --formats takes and the ends of their files' names
(letters in any case):
)";
  for (const TPictureFormat& format : PictureFormats()) {
    if (!IsRead(format)) continue;
    std::string line = "  " + std::string(format.name);
    // Pads to column 8 but always leaves two blanks at least: "  bmp" grows from 5 to 8
    // characters, while a name of seven letters makes 9 and grows to 11.
    line.resize(std::max<std::size_t>(line.size() + 2, 8), ' ');
    line += std::string(format.title);
    for (std::size_t i = 0; i < format.aliases.size(); ++i) {
      line += (i == 0 ? " (also " : ", ") + std::string(format.aliases[i]);
    }
    line += format.aliases.empty() ? ":" : "):";
    for (std::size_t i = 0; i < format.extensions.size(); ++i) {
      line += (i == 0 ? " *" : ", *") + std::string(format.extensions[i]);
    }
    usage += line + "\n";
  }
  usage += "\nOptions:\n";
  constexpr std::size_t kHelpColumn = 23;
  for (const TOptionRow& row : kOptions) {
    // The six blanks are as wide as "  -y, ", so long names line up whether or not a short one
    // stands before them.
    std::string names = row.shortName != '\0' ? std::string("  -") + row.shortName + ", " : "      ";
    names += "--" + std::string(row.longName);
    if (!row.valueName.empty()) names += " " + std::string(row.valueName);
    // Names too long for their column get a line of their own.
    if (names.size() >= kHelpColumn) names += "\n" + std::string(kHelpColumn, ' ');
    // Only ever widens. Names that got their own line are already longer than the column and keep
    // their length.
    names.resize(std::max(names.size(), kHelpColumn), ' ');
    // Writes help one line at a time behind first, which after the first line turns into blanks of
    // width indent. Text without a '\n' gives a single line.
    const auto lines = [&usage](std::string first, std::string_view help, std::size_t indent) {
      for (;;) {
        const std::size_t end = help.find('\n');
        usage += first + std::string(help.substr(0, end)) + "\n";
        if (end == std::string_view::npos) break;
        help.remove_prefix(end + 1);
        first = std::string(indent, ' ');
      }
    };
    lines(names, row.help, kHelpColumn);
    for (const TChoice& choice : row.choices) {
      // Words stand two columns inside the help text, and their further lines begin under the
      // explanation: for "text: " that is 23 + 2 + 6 = 31 blanks.
      std::string word = std::string(kHelpColumn + 2, ' ') + std::string(choice.word) + ": ";
      const std::size_t indent = word.size();
      lines(std::move(word), choice.help, indent);
    }
  }
  usage += R"(
Exit status: 0 when every picture was converted (files that could not be
read are listed as skipped, files over --max-size and pictures made from
damaged files as such), 1 when a file failed (with --keep-going: when any
file failed) or the output folder's disk is full, 2 for a bad command line
or an output folder that is refused.
)";
  return usage;
}

namespace {

// text as one word for a POSIX shell: as it is where it holds nothing the
// shell reads, else in single quotes.
std::string ShellWord(const std::string& text) {
  // Lists what may stay bare, so a character not thought of here gets quotes. The braces of a
  // pattern such as {name}_small.jpg are not listed, and an empty text becomes '' so that it still
  // counts as a word.
  const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789_-.,:/=@%+") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The options choices stand for alone on the line (PresetListing).
std::string OptionsOf(const TPresetChoices& choices) {
  // Most choices are written only where they differ from these defaults, which keeps the line
  // short. The quality and one form of the size are always there.
  const TConversionRequest defaults = TBatchOptions().request;
  std::string words = "--quality " + std::to_string(choices.Quality);
  const auto add = [&words](const std::string& option) { words += " " + option; };
  // Exactly one form of the size is written, since ParseBatchOptions refuses --fit or --long-edge
  // together with --width or --height. The long edge goes first, then a box with both sides set,
  // then single sides, and the percentage only when no side is set.
  if (choices.LongEdge > 0) {
    add("--long-edge " + std::to_string(choices.LongEdge));
  } else if (choices.FitInsideBox && choices.TargetWidth > 0 && choices.TargetHeight > 0) {
    add("--fit " + std::to_string(choices.TargetWidth) + "x" + std::to_string(choices.TargetHeight));
  } else if (choices.TargetWidth != 0 || choices.TargetHeight != 0) {
    if (choices.TargetWidth != 0) add("--width " + std::to_string(choices.TargetWidth));
    if (choices.TargetHeight != 0) add("--height " + std::to_string(choices.TargetHeight));
  } else {
    add("--percent " + std::to_string(choices.RelativePercent));
  }
  if (choices.SizeThreshold != defaults.SizeThreshold) add("--threshold " + std::to_string(choices.SizeThreshold));
  // The unit has to be KB, which ApplyFileSize counts as 1000 bytes: 500 is written as 500KB and
  // read back as 500000 bytes, where 500K would mean 512000.
  if (choices.MaxFileKilobytes > 0) add("--max-size " + std::to_string(choices.MaxFileKilobytes) + "KB");
  if (choices.Metadata != defaults.Metadata) add("--metadata " + std::string(NameOf(choices.Metadata)));
  if (choices.Formats != defaults.Formats) add("--formats " + FormatNames(choices.Formats));
  if (!choices.NamePattern.empty()) add("--name " + ShellWord(choices.NamePattern));
  if (choices.Place == TOutputPlace::opBeside) add("--beside");
  // Folder and pattern are free text, so they go through ShellWord to survive being pasted into a
  // shell.
  if (choices.Place == TOutputPlace::opOtherFolder) add("--output " + ShellWord(choices.OtherFolder));
  if (choices.KeepTree) add("--keep-tree");
  if (choices.JpegCoding.optimizeHuffman) add("--optimize");
  if (choices.JpegCoding.progressive) add("--progressive");
  if (choices.JpegCoding.subsampling != defaults.JpegCoding.subsampling) {
    add("--subsampling " + std::string(NameOf(choices.JpegCoding.subsampling)));
  }
  return words;
}

}  // namespace

// Gives one line for each usable preset, in the list's order, such as "Holiday: --quality 85
// --percent 50". An empty list gives an empty string.
std::string PresetListing(const TPresetList& list) {
  std::string listing;
  for (const TPreset& preset : list.presets) {
    listing += preset.name + (preset.builtIn ? " (built in): " : ": ") + OptionsOf(preset.choices) + "\n";
  }
  return listing;
}

}  // namespace quorvel
