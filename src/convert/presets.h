#pragma once
// Presets: named sets of a run's choices for the purposes people convert
// for again and again (e-mail, the web, a phone, an archive). The built-in
// ones are a table here; the user's are saved by the desktop program in
// its settings store, a group each below the group "Presets", every
// choice a text value. Both programs read them here, so that a preset
// asks the same of a run in the window and on the command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_request.h"
#include "core/settings_file.h"

namespace quorvel {

// The group of the settings store the user's presets are kept in.
inline constexpr std::string_view kPresetGroup = "Presets";

// Where the outputs go: into the folder's "downsampeled", into a folder of
// their own, or next to their sources.
enum class TOutputPlace : std::uint8_t { opDownsampeled, opOtherFolder, opBeside };

// The choices a preset holds: what the outputs are, as the window and its
// Options set them. Not the folder, nor how the run goes (the files'
// dates, damaged files, the threads).
struct TPresetChoices {
  int Quality = 100;              // 0 to 100
  int RelativePercent = 100;      // 0 to 100
  std::int32_t TargetWidth = 0;   // as the window's width box: 0 is Auto
  std::int32_t TargetHeight = 0;  // as its height box
  bool FitInsideBox = false;      // with a width and a height both set
  // Above 0: the longer side becomes this many pixels, in place of the
  // width, the height and the relative size.
  std::int32_t LongEdge = 0;
  std::int32_t SizeThreshold = 0;     // 0: all pictures
  std::int32_t MaxFileKilobytes = 0;  // of 1000 bytes; 0: no limit
  TMetadataPolicy Metadata = TMetadataPolicy::mpPhoto;
  TFormatSet Formats = DefaultFormats();
  std::string NamePattern{};  // empty: the sources' own names
  TOutputPlace Place = TOutputPlace::opDownsampeled;
  std::string OtherFolder{};  // with opOtherFolder (a full path); empty otherwise
  bool KeepTree = false;    // not with opBeside
  TJpegCoding JpegCoding;
  friend bool operator==(const TPresetChoices&, const TPresetChoices&) = default;
};

// Sets the fields of request that choices make: the size (a long edge as a
// box of that size to fit inside), quality, file-size limit in bytes,
// metadata, formats, names, output folder or beside, sub-folders and
// coding. The folder and every other field stay as they are. The window's
// run and quorvel-batch --preset both ask this of a run.
void ApplyPresetChoices(const TPresetChoices& choices, TConversionRequest& request);

struct TPreset {
  std::string name;
  TPresetChoices choices;
  bool builtIn = false;  // built into the programs: neither renamed nor deleted
};

// The built-in presets, in the order they are listed.
std::span<const TPreset> BuiltInPresets();

// The values a preset is stored as: every choice's name and text, in the
// order they are written ("Quality" = "85", "Place" = "beside", ...).
std::vector<TStoredValue> StoredValuesOf(const TPresetChoices& choices);

// Why text cannot name a preset the user saves (empty: it can): it is
// empty or begins or ends with a space, holds a control character, '/' or
// '\' (which end a group in the store), or is longer than 100 bytes.
// It does not look at other presets.
std::string PresetNameProblem(std::string_view text);

// Whether a and b name one preset: equal but for the case of the letters a
// to z, as the registry compares its keys.
bool SamePresetName(std::string_view a, std::string_view b);

// A stored preset passed over, and why: a value that is no text or does
// not read, a name another preset has or that cannot name one, or none of
// a preset's values.
struct TSkippedPreset {
  std::string name;
  std::string reason;  // "its Quality "abc" is not a whole number from 0 to 100"
  // "the preset "Trip" is skipped: " and the reason.
  std::string Warning() const;
};

// Every preset: the built-in ones, then those stored (each a group below
// kPresetGroup) in the order of their names, byte for byte.
struct TPresetList {
  std::vector<TPreset> presets;
  std::vector<TSkippedPreset> skipped;
  // Why the store could not be read (only the built-in presets are then
  // known); empty when it could.
  std::string unreadable;
};
// A stored value missing keeps the choice at TPresetChoices' default;
// names it does not know are passed over (a later build's choices).
TPresetList PresetsOf(std::span<const TStoredGroup> stored);

// The presets of the desktop program's settings store (kDesktopProgramName's,
// core/platform/stored_settings.h), as PresetsOf gives them; a store that
// cannot be read gives the built-in ones, and why in unreadable.
TPresetList StoredPresets();

// The preset of list named name (SamePresetName), or nullptr.
const TPreset* FindPreset(const TPresetList& list, std::string_view name);

}  // namespace quorvel
