/*
 * Turns preset choices into stored text and back, and applies them to a conversion request. One
 * table, kStoredChoices, ties each stored name to a function that writes it and one that reads it,
 * so saving and loading walk the same rows. Loading starts from the built-in presets, then takes
 * the stored groups in name order; a group with a bad name, a taken name or a bad value goes to
 * the skipped list with its reason. Readers report trouble as a returned text, empty meaning
 * success, and the messages are pieced together from those texts.
 */
#include "convert/presets.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <limits>

#include "convert/name_pattern.h"
#include "core/paths.h"
#include "core/platform/stored_settings.h"

namespace quorvel {
namespace {

// Counted in bytes, as size() gives them, so a name with multi-byte characters reaches the limit
// with fewer characters.
constexpr std::size_t kLongestName = 100;
// These two also mark an open end of a range: Range leaves such a bound out of its words.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();

// The words the output place is stored as, in TOutputPlace's order.
constexpr std::string_view kPlaceWords[] = {"downsampeled", "other folder", "beside"};

// Spaces and control characters at both ends go, as the settings store
// trims the window's values.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be the number: " 85 " gives 85, while "85%" stops from_chars before
// the end and gives nothing. A number too large for 32 bits comes back as an error, not as a
// wrapped value.
std::optional<std::int32_t> WholeNumber(std::string_view text, std::int32_t lowest, std::int32_t highest) {
  text = Trimmed(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Words that follow "is not": 0 to 100 gives "a whole number from 0 to 100", 0 to kLargest gives
// "a whole number of at least 0". An open lower end is tested first and hides the upper one, so a
// range with only an upper limit would need words of its own.
std::string Range(std::int32_t lowest, std::int32_t highest) {
  if (lowest == kSmallest) return "a whole number";
  if (highest == kLargest) return "a whole number of at least " + std::to_string(lowest);
  return "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One stored choice: its value's name, its text, and how a text is read
// back into the choices (the reason it cannot be, in words after the
// quoted text, or empty).
struct TStoredChoice {
  std::string_view name;
  std::string (*write)(const TPresetChoices& choices);
  std::string (*read)(std::string_view text, TPresetChoices& choices);
};

// The field and its bounds are template arguments because the lambdas must capture nothing: only
// then do they convert to the plain function pointers of TStoredChoice.
template <auto Field, std::int32_t Lowest, std::int32_t Highest>
constexpr TStoredChoice Number(std::string_view name) {
  return {name, [](const TPresetChoices& c) { return std::to_string(c.*Field); },
          [](std::string_view text, TPresetChoices& c) -> std::string {
            const std::optional<std::int32_t> value = WholeNumber(text, Lowest, Highest);
            if (!value) return "is not " + Range(Lowest, Highest);
            c.*Field = *value;
            return {};
          }};
}

// A yes or no: "1" or "0" as the store writes it; any other number is yes,
// as the window reads its own.
std::string ReadYesNo(std::string_view text, bool& choice) {
  // The full 32-bit range is let through, so "2" and "-1" are yes; "yes" or an empty text is
  // refused.
  const std::optional<std::int32_t> value = WholeNumber(text, kSmallest, kLargest);
  if (!value) return "is not 0 or 1";
  choice = *value != 0;
  return {};
}

template <bool TPresetChoices::*Field>
constexpr TStoredChoice YesNo(std::string_view name) {
  return {name, [](const TPresetChoices& c) { return std::string(c.*Field ? "1" : "0"); },
          [](std::string_view text, TPresetChoices& c) { return ReadYesNo(text, c.*Field); }};
}

// Separate from YesNo because these flags lie one level deeper, and a pointer to a member of
// TJpegCoding cannot be applied to TPresetChoices itself.
template <bool TJpegCoding::*Field>
constexpr TStoredChoice CodingYesNo(std::string_view name) {
  return {name, [](const TPresetChoices& c) { return std::string(c.JpegCoding.*Field ? "1" : "0"); },
          [](std::string_view text, TPresetChoices& c) { return ReadYesNo(text, c.JpegCoding.*Field); }};
}

std::string ReadMetadata(std::string_view text, TPresetChoices& choices) {
  const std::optional<TMetadataPolicy> policy = MetadataPolicyNamed(Trimmed(text));
  if (!policy) {
    std::string names;
    for (const TMetadataPolicyName& each : kMetadataPolicies) names += (names.empty() ? "" : ", ") + std::string(each.name);
    return "is none of " + names;
  }
  choices.Metadata = *policy;
  return {};
}

// Names of formats, joined by commas: a name no format has cannot be read;
// a format this build does not read is left out, so that a preset saved by
// a build with more libraries still serves.
std::string ReadFormats(std::string_view text, TPresetChoices& choices) {
  TFormatSet formats = 0;
  // The <= lets the empty piece after a last comma, or an empty text, be looked up as a name too.
  // With "a,b" the pieces start at 0 and 2; the last find gives npos, cut to the size 3, and start
  // becomes 4, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view name = Trimmed(text.substr(start, end - start));
    const TPictureFormat* format = PictureFormatNamed(name);
    if (format == nullptr) return "names no format " + Quoted(name);
    if (IsRead(*format)) formats |= FormatSetOf(*format);
    start = end + 1;
  }
  // Reached when each name is known but this build reads none of them; choices keeps its former
  // set.
  if (formats == 0) return "names no format this build reads";
  choices.Formats = formats;
  return {};
}

std::string ReadNamePattern(std::string_view text, TPresetChoices& choices) {
  // An empty pattern is accepted without asking TNamePattern. The text is kept as it stands,
  // spaces at its ends included.
  if (!text.empty()) {
    if (const std::string problem = TNamePattern::Problem(text); !problem.empty()) return problem;
  }
  choices.NamePattern = std::string(text);
  return {};
}

std::string ReadPlace(std::string_view text, TPresetChoices& choices) {
  const auto* word = std::find(std::begin(kPlaceWords), std::end(kPlaceWords), Trimmed(text));
  if (word == std::end(kPlaceWords)) return "is none of downsampeled, other folder, beside";
  // The word's position is the enum's value, and the table's writer indexes by that value in turn.
  // Reordering the enum without the words would give presets already stored another place.
  choices.Place = static_cast<TOutputPlace>(word - std::begin(kPlaceWords));
  return {};
}

std::string ReadSubsampling(std::string_view text, TPresetChoices& choices) {
  const std::optional<TChromaSubsampling> subsampling = ChromaSubsamplingNamed(Trimmed(text));
  if (!subsampling) return "is none of 4:2:0, 4:2:2, 4:4:4";
  choices.JpegCoding.subsampling = *subsampling;
  return {};
}

// Every stored choice, in the order written. A new choice is a field of
// TPresetChoices, its line in ApplyPresetChoices and a row here.
const TStoredChoice kStoredChoices[] = {
    Number<&TPresetChoices::Quality, 0, 100>("Quality"),
    Number<&TPresetChoices::RelativePercent, 0, 100>("RelativePercent"),
    Number<&TPresetChoices::TargetWidth, kSmallest, kLargest>("TargetWidth"),
    Number<&TPresetChoices::TargetHeight, kSmallest, kLargest>("TargetHeight"),
    YesNo<&TPresetChoices::FitInsideBox>("FitInsideBox"),
    Number<&TPresetChoices::LongEdge, 0, kLargest>("LongEdge"),
    Number<&TPresetChoices::SizeThreshold, kSmallest, kLargest>("SizeThreshold"),
    Number<&TPresetChoices::MaxFileKilobytes, 0, kLargest>("MaxFileKilobytes"),
    {"Metadata", [](const TPresetChoices& c) { return std::string(NameOf(c.Metadata)); }, ReadMetadata},
    {"Formats", [](const TPresetChoices& c) { return FormatNames(c.Formats); }, ReadFormats},
    {"NamePattern", [](const TPresetChoices& c) { return c.NamePattern; }, ReadNamePattern},
    {"Place", [](const TPresetChoices& c) { return std::string(kPlaceWords[static_cast<int>(c.Place)]); }, ReadPlace},
    {"OtherFolder", [](const TPresetChoices& c) { return c.OtherFolder; },
     [](std::string_view text, TPresetChoices& c) {
       // Not checked here: whether the folder matters depends on Place, which may be read later.
       // ChoicesProblem looks at both once all values are in.
       c.OtherFolder = std::string(Trimmed(text));
       return std::string();
     }},
    YesNo<&TPresetChoices::KeepTree>("KeepTree"),
    CodingYesNo<&TJpegCoding::optimizeHuffman>("OptimizeHuffman"),
    CodingYesNo<&TJpegCoding::progressive>("Progressive"),
    {"Subsampling", [](const TPresetChoices& c) { return std::string(NameOf(c.JpegCoding.subsampling)); },
     ReadSubsampling},
};

// Why choices read from a store are no preset, when each value read.
std::string ChoicesProblem(const TPresetChoices& choices) {
  // Rules that span two values, which no single reader can check because the stored order is not
  // fixed.
  if (choices.Place == TOutputPlace::opOtherFolder) {
    if (choices.OtherFolder.empty()) return "its Place is \"other folder\", but it names no OtherFolder";
    if (!IsFullPath(choices.OtherFolder)) return "its OtherFolder " + Quoted(choices.OtherFolder) + " is not a full path";
  }
  if (choices.Place == TOutputPlace::opBeside && choices.KeepTree) {
    return "it keeps the sub-folders beside the sources (KeepTree with Place \"beside\")";
  }
  return {};
}

// choices and why a stored group is none.
std::string ReadChoices(const TStoredGroup& group, TPresetChoices& choices) {
  // Values the group lacks keep what choices held on entry. On a problem choices may be partly
  // filled, so the caller must drop it.
  bool any = false;
  for (const TStoredValue& value : group.values) {
    const auto* choice = std::find_if(std::begin(kStoredChoices), std::end(kStoredChoices),
                                      [&](const TStoredChoice& c) { return c.name == value.name; });
    // An unknown name is passed over and does not count, so a group of unknown names only is
    // refused below instead of becoming a preset of defaults.
    if (choice == std::end(kStoredChoices)) continue;
    any = true;
    if (!value.text) return "its " + value.name + " is no text";
    if (const std::string problem = choice->read(*value.text, choices); !problem.empty()) {
      return "its " + value.name + " " + Quoted(*value.text) + " " + problem;
    }
  }
  if (!any) return "it holds none of a preset's values";
  // A folder stored with another Place is dropped, even one that is not a full path.
  if (choices.Place != TOutputPlace::opOtherFolder) choices.OtherFolder.clear();
  return ChoicesProblem(choices);
}

// The built-in presets, their reasons in docs/presets.md. Optimised tables
// cost no pixel, so each has them.
std::vector<TPreset> MakeBuiltInPresets() {
  // Fields not named below keep the defaults of TPresetChoices, so changing a default there
  // changes these presets too.
  constexpr TJpegCoding kOptimized{.optimizeHuffman = true};
  return {
      {"e-mail", {.Quality = 85, .LongEdge = 1600, .JpegCoding = kOptimized}, true},
      {"web", {.Quality = 82, .LongEdge = 2048, .JpegCoding = {.optimizeHuffman = true, .progressive = true}}, true},
      {"phone", {.Quality = 85, .LongEdge = 1080, .JpegCoding = kOptimized}, true},
      {"archive", {.Quality = 92, .Metadata = TMetadataPolicy::mpAll, .KeepTree = true, .JpegCoding = kOptimized},
       true},
  };
}

}  // namespace

void ApplyPresetChoices(const TPresetChoices& choices, TConversionRequest& request) {
  request.Quality = choices.Quality;
  request.RelativePercent = choices.RelativePercent;
  request.TargetWidth = choices.TargetWidth;
  request.TargetHeight = choices.TargetHeight;
  request.FitInsideBox = choices.FitInsideBox;
  // A long edge overrides both sides and the fit flag set just above, so this must come after
  // them: 1600 gives a box of 1600 by 1600.
  if (choices.LongEdge > 0) {
    request.TargetWidth = request.TargetHeight = choices.LongEdge;
    request.FitInsideBox = true;
  }
  request.SizeThreshold = choices.SizeThreshold;
  // A kilobyte is 1000 bytes here. Negative values become 0 before the cast, which would make them
  // huge, and the cast comes before the product, so that 3000000 gives 3000000000 without
  // overflowing 32 bits.
  request.MaxFileBytes = static_cast<std::uint64_t>(std::max(choices.MaxFileKilobytes, 0)) * 1000;
  request.Metadata = choices.Metadata;
  request.Formats = choices.Formats;
  request.NamePattern = choices.NamePattern;
  request.OutputFolder = choices.Place == TOutputPlace::opOtherFolder ? choices.OtherFolder : std::string();
  request.Beside = choices.Place == TOutputPlace::opBeside;
  // ChoicesProblem refuses this pair in a stored preset; choices that came another way lose
  // KeepTree here without a message.
  request.KeepTree = choices.KeepTree && !request.Beside;
  request.JpegCoding = choices.JpegCoding;
}

std::span<const TPreset> BuiltInPresets() {
  // Built at the first call and kept until the program ends, so the span stays valid for callers.
  static const std::vector<TPreset> presets = MakeBuiltInPresets();
  return presets;
}

std::vector<TStoredValue> StoredValuesOf(const TPresetChoices& choices) {
  std::vector<TStoredValue> values;
  // Defaults are written as well, so a saved preset keeps its values if a default changes later.
  for (const TStoredChoice& choice : kStoredChoices) values.push_back({std::string(choice.name), choice.write(choices)});
  return values;
}

std::string PresetNameProblem(std::string_view text) {
  // Must come first: front() and back() below need at least one character.
  if (text.empty()) return "it is empty";
  if (text.size() > kLongestName) return "it is longer than " + std::to_string(kLongestName) + " bytes";
  if (text.front() == ' ' || text.back() == ' ') return "it begins or ends with a space";
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters.
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return "it holds a control character";
    if (c == '/' || c == '\\') return "it holds a '/' or '\\'";
  }
  return {};
}

bool SamePresetName(std::string_view a, std::string_view b) { return AsciiUppercase(a) == AsciiUppercase(b); }

TPresetList PresetsOf(std::span<const TStoredGroup> stored) {
  TPresetList list;
  list.presets.assign(BuiltInPresets().begin(), BuiltInPresets().end());
  std::vector<const TStoredGroup*> groups;
  for (const TStoredGroup& group : stored) groups.push_back(&group);
  // The order decides who keeps a name when two differ only in case: "Holiday" sorts before
  // "holiday" and wins, whatever order the store gave.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TStoredGroup* a, const TStoredGroup* b) { return a->name < b->name; });
  for (const TStoredGroup* group : groups) {
    TPreset preset{group->name, {}, false};
    std::string problem = PresetNameProblem(group->name);
    if (!problem.empty()) {
      problem = "it cannot be named so: " + problem;
    } else if (const TPreset* other = FindPreset(list, group->name)) {
      // other points into list.presets, so its name is copied into the text before any push_back
      // can move the presets.
      problem = other->builtIn ? "a built-in preset has that name" : "the preset " + Quoted(other->name) + " has that name";
    } else {
      problem = ReadChoices(*group, preset.choices);
    }
    if (problem.empty()) {
      list.presets.push_back(std::move(preset));
    } else {
      // A skipped group does not take its name: a later one that differs only in case can still
      // have it.
      list.skipped.push_back({group->name, problem});
    }
  }
  return list;
}

// For example: the preset "web" is skipped: a built-in preset has that name.
std::string TSkippedPreset::Warning() const { return "the preset " + Quoted(name) + " is skipped: " + reason; }

TPresetList StoredPresets() {
  const TSettingsLocation location = ProgramSettingsLocation(kDesktopProgramName);
  try {
    return PresetsOf(ReadStoredGroups(location, kPresetGroup));
  } catch (const std::exception& failure) {
    // If the store cannot be read, the built-in presets are still offered, with the failure's text
    // beside them.
    TPresetList list = PresetsOf({});
    list.unreadable = failure.what();
    return list;
  }
}

// The pointer leads into list and holds only until its presets change; nullptr when no name
// matches.
const TPreset* FindPreset(const TPresetList& list, std::string_view name) {
  for (const TPreset& preset : list.presets) {
    if (SamePresetName(preset.name, name)) return &preset;
  }
  return nullptr;
}

}  // namespace quorvel
