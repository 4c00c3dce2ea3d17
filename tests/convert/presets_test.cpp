/*
 * Checks how presets travel between stored text and a conversion request. Stored turns choices
 * into a named group of text values through StoredValuesOf, PresetsOf reads such groups into a
 * list of presets plus a list of skipped ones with warnings, and FindPreset looks one up by name.
 * The last test takes choices directly and lays them over a request with ApplyPresetChoices. The
 * warnings are compared word for word, so a change to their wording shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/presets.h"

namespace quorvel {
namespace {

// A full path begins here.
#if defined(_WIN32)
constexpr char kRoot[] = "C:\\";
#else
// Both forms end in a separator because the tests append "srv/..." straight to them.
constexpr char kRoot[] = "/";
#endif

// A stored group named name: every value of choices, with changes.
TStoredGroup Stored(const std::string& name, const TPresetChoices& choices,
                    const std::vector<TStoredValue>& changes = {}) {
  // Starting from a complete group means that a test's changes are the only thing that can make
  // the preset differ from its choices.
  TStoredGroup group{name, StoredValuesOf(choices)};
  for (const TStoredValue& change : changes) {
    // A change overwrites the value of the same name where it stands, so the group never holds
    // that name twice; a name the group lacks goes at the end. With {"Quality", "101"} the default
    // "100" is replaced in place.
    bool found = false;
    for (TStoredValue& value : group.values) {
      if (value.name == change.name) {
        value = change;
        found = true;
      }
    }
    if (!found) group.values.push_back(change);
  }
  return group;
}

// Keeps the order of the list, so that a test can compare the order as well as the names.
std::vector<std::string> Names(const TPresetList& list) {
  std::vector<std::string> names;
  for (const TPreset& preset : list.presets) names.push_back(preset.name);
  return names;
}

// Every choice away from its default, written and read back.
TEST(Presets, EveryChoiceIsReadBackAsStored) {
  TPresetChoices choices;
  choices.Quality = 0;
  choices.RelativePercent = 37;
  choices.TargetWidth = -480;  // the window's boxes take any number
  choices.TargetHeight = 2147483647;
  choices.FitInsideBox = true;
  choices.LongEdge = 1;
  choices.SizeThreshold = 900;
  choices.MaxFileKilobytes = 512;
  choices.Metadata = TMetadataPolicy::mpNone;
  // PictureFormatNamed gives a pointer that is dereferenced at once, so the names used here have
  // to be ones it knows. Two formats make the stored value a list rather than a single name.
  choices.Formats = FormatSetOf(*PictureFormatNamed("png")) | FormatSetOf(*PictureFormatNamed("bmp"));
  choices.NamePattern = "{date}/{name}_{width}x{height}.jpg";
  choices.Place = TOutputPlace::opOtherFolder;
  // The comma, semicolon, spaces and quotes would come back changed if the text were split or
  // quoted on the way. The root in front makes it a full path, since a relative folder gets the
  // preset skipped.
  choices.OtherFolder = kRoot + std::string("srv/photos, small; \"copies\"");
  choices.KeepTree = true;
  choices.JpegCoding = {true, true, TChromaSubsampling::cs444};
  const TPresetList list = PresetsOf(std::vector<TStoredGroup>{Stored("Everything", choices)});
  // GoogleTest evaluates the streamed text only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(list.skipped.empty()) << list.skipped.front().Warning();
  const TPreset* preset = FindPreset(list, "everything");
  ASSERT_NE(preset, nullptr) << "found whatever the case of its letters";
  EXPECT_EQ(preset->choices, choices);
  EXPECT_FALSE(preset->builtIn);

  // The built-in choices must survive the same round trip. They are stored as "Copy" because a
  // group with a built-in's own name would be skipped.
  for (const TPreset& builtIn : BuiltInPresets()) {
    SCOPED_TRACE(builtIn.name);
    const TPresetList again = PresetsOf(std::vector<TStoredGroup>{Stored("Copy", builtIn.choices)});
    ASSERT_NE(FindPreset(again, "Copy"), nullptr);
    EXPECT_EQ(FindPreset(again, "Copy")->choices, builtIn.choices);
  }
}

// The values as they stand in the store, typed from the names the store
// and the documentation use.
TEST(Presets, StoredValuesAreNamedAndWrittenAsTheWindowStoresItsOwn) {
  TPresetChoices choices;
  choices.LongEdge = 1600;
  choices.Place = TOutputPlace::opBeside;
  choices.Formats = FormatSetOf(*PictureFormatNamed("jpeg"));
  choices.JpegCoding.subsampling = TChromaSubsampling::cs422;
  // The vectors are compared in order, so this fixes the sequence of the values as well as their
  // text. Choices not set above show how defaults are written: numbers in decimal, flags as 0 or
  // 1, an empty pattern or folder as empty text.
  const std::vector<TStoredValue> expected = {
      {"Quality", "100"},      {"RelativePercent", "100"}, {"TargetWidth", "0"},   {"TargetHeight", "0"},
      {"FitInsideBox", "0"},   {"LongEdge", "1600"},       {"SizeThreshold", "0"}, {"MaxFileKilobytes", "0"},
      {"Metadata", "photo"},   {"Formats", "jpeg"},        {"NamePattern", ""},    {"Place", "beside"},
      {"OtherFolder", ""},     {"KeepTree", "0"},          {"OptimizeHuffman", "0"}, {"Progressive", "0"},
      {"Subsampling", "4:2:2"},
  };
  EXPECT_EQ(StoredValuesOf(choices), expected);
}

// A stored value that cannot be read skips its preset with a warning that
// names it, the value and why; the other presets stay.
TEST(Presets, ADamagedPresetIsSkippedWithAWarningNamingIt) {
  // The changes are laid over a group of default values, and warning is the whole sentence
  // expected for it.
  struct Case {
    const char* name;
    std::vector<TStoredValue> changes;
    const char* warning;
  };
  // Some cases differ only in the reason: "xcf" is no known format name, while "gif" is known but
  // not read by the build. In TreeBeside each value is readable by itself and only the pair is
  // refused, so the warning speaks of the preset and not of one value.
  const Case cases[] = {
      {"QualityAbove100", {{"Quality", "101"}},
       "the preset \"Trip\" is skipped: its Quality \"101\" is not a whole number from 0 to 100"},
      {"QualityNoNumber", {{"Quality", "abc"}},
       "the preset \"Trip\" is skipped: its Quality \"abc\" is not a whole number from 0 to 100"},
      {"NoText", {{"Quality", std::nullopt}}, "the preset \"Trip\" is skipped: its Quality is no text"},
      {"NegativeLongEdge", {{"LongEdge", "-1"}},
       "the preset \"Trip\" is skipped: its LongEdge \"-1\" is not a whole number of at least 0"},
      {"YesNo", {{"KeepTree", "yes"}}, "the preset \"Trip\" is skipped: its KeepTree \"yes\" is not 0 or 1"},
      {"Policy", {{"Metadata", "gps"}},
       "the preset \"Trip\" is skipped: its Metadata \"gps\" is none of photo, all, none"},
      {"Format", {{"Formats", "jpeg,xcf"}},
       "the preset \"Trip\" is skipped: its Formats \"jpeg,xcf\" names no format \"xcf\""},
      {"NoFormatRead", {{"Formats", "gif"}},
       "the preset \"Trip\" is skipped: its Formats \"gif\" names no format this build reads"},
      {"Pattern", {{"NamePattern", "{nme}.jpg"}},
       "the preset \"Trip\" is skipped: its NamePattern \"{nme}.jpg\" knows the fields {name}, {ext}, {width}, "
       "{height}, {date} and {n}, not {nme}"},
      {"Place", {{"Place", "desktop"}},
       "the preset \"Trip\" is skipped: its Place \"desktop\" is none of downsampeled, other folder, beside"},
      {"NoOtherFolder", {{"Place", "other folder"}},
       "the preset \"Trip\" is skipped: its Place is \"other folder\", but it names no OtherFolder"},
      {"RelativeFolder", {{"Place", "other folder"}, {"OtherFolder", "small"}},
       "the preset \"Trip\" is skipped: its OtherFolder \"small\" is not a full path"},
      {"TreeBeside", {{"Place", "beside"}, {"KeepTree", "1"}},
       "the preset \"Trip\" is skipped: it keeps the sub-folders beside the sources (KeepTree with Place \"beside\")"},
      {"Subsampling", {{"Subsampling", "4:1:1"}},
       "the preset \"Trip\" is skipped: its Subsampling \"4:1:1\" is none of 4:2:0, 4:2:2, 4:4:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPresetList list =
        PresetsOf(std::vector<TStoredGroup>{Stored("Trip", {}, c.changes), Stored("Zoo", {})});
    // Stops here unless exactly one preset was skipped, because the next line reads the first
    // entry.
    ASSERT_EQ(list.skipped.size(), 1u);
    EXPECT_EQ(list.skipped[0].Warning(), c.warning);
    EXPECT_EQ(FindPreset(list, "Trip"), nullptr);
    EXPECT_NE(FindPreset(list, "Zoo"), nullptr) << "the others stay";
  }
}

// Built-in presets first, in their order, then the user's by name; a name
// that is a built-in's or another's in another case, or none, is skipped.
TEST(Presets, NamesAreOnePresetEachAndTheBuiltInsComeFirst) {
  // The groups are deliberately out of order. "Trip" is stored before "TRIP", yet "TRIP" is the
  // one kept, so the order in the store does not decide which of two clashing names wins. "Empty"
  // is skipped because its only value has an unknown name.
  const std::vector<TStoredGroup> stored = {
      Stored("zebra", {}), Stored("Web", {}), Stored("Trip", {}), Stored("TRIP", {}),
      Stored(" spaced", {}), Stored("Alps", {}), {"Empty", {{"Unknown", "1"}}},
  };
  const TPresetList list = PresetsOf(stored);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"e-mail", "web", "phone", "archive", "Alps", "TRIP", "zebra"}));
  std::vector<std::string> warnings;
  // The warnings are also expected by preset name, not in the order of the store: " spaced" comes
  // first and "Web" last.
  for (const TSkippedPreset& skipped : list.skipped) warnings.push_back(skipped.Warning());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                               "the preset \" spaced\" is skipped: it cannot be named so: it begins or ends with a space",
                               "the preset \"Empty\" is skipped: it holds none of a preset's values",
                               "the preset \"Trip\" is skipped: the preset \"TRIP\" has that name",
                               "the preset \"Web\" is skipped: a built-in preset has that name",
                           }));
}

// A value missing keeps its default (a preset saved by an earlier build);
// one of a name no build wrote is passed over (a later build's).
TEST(Presets, MissingValuesKeepTheirDefaultsAndUnknownOnesArePassedOver) {
  // The spaces around 1200 are dropped in reading. "yes" would be refused for a flag such as
  // KeepTree, but under the unknown name Sharpen it is not looked at.
  const TStoredGroup group{"Hand", {{"LongEdge", " 1200 "}, {"Sharpen", "yes"}}};
  const TPresetList list = PresetsOf(std::vector<TStoredGroup>{group});
  ASSERT_NE(FindPreset(list, "Hand"), nullptr);
  TPresetChoices expected;
  expected.LongEdge = 1200;
  EXPECT_EQ(FindPreset(list, "Hand")->choices, expected);
}

// An empty answer means the name can be used; otherwise the answer is the reason that a skipped
// preset's warning ends with.
TEST(Presets, NameProblems) {
  EXPECT_EQ(PresetNameProblem("Holiday 2024 (small)"), "");
  EXPECT_EQ(PresetNameProblem("Été à Paris"), "");
  EXPECT_EQ(PresetNameProblem(""), "it is empty");
  EXPECT_EQ(PresetNameProblem("a/b"), "it holds a '/' or '\\'");
  EXPECT_EQ(PresetNameProblem("a\\b"), "it holds a '/' or '\\'");
  EXPECT_EQ(PresetNameProblem("tab\there"), "it holds a control character");
  EXPECT_EQ(PresetNameProblem("trailing "), "it begins or ends with a space");
  // One byte over the limit. The limit counts bytes, so a name with accented letters in UTF-8
  // reaches it with fewer than 100 letters.
  EXPECT_EQ(PresetNameProblem(std::string(101, 'x')), "it is longer than 100 bytes");
}

// What a run is asked, worked by hand from the window's meaning of each
// choice.
TEST(Presets, ChoicesMakeTheRequest) {
  // The base is filled in beforehand to tell two kinds of field apart: Folder and KeepGoing must
  // outlive the preset, while the width of 800 must be replaced by whatever the preset says.
  TConversionRequest base;
  base.Folder = "/photos";
  base.KeepGoing = true;
  base.TargetWidth = 800;

  // A long edge of 1600 becomes a box of 1600 x 1600 with fitting switched on, so the longer side
  // is the one that meets it. The preset's own width of 300 and the base's 800 both give way.
  TPresetChoices longEdge;
  longEdge.LongEdge = 1600;
  longEdge.TargetWidth = 300;  // the window's box, which the long edge overrides
  longEdge.MaxFileKilobytes = 500;
  longEdge.JpegCoding.optimizeHuffman = true;
  TConversionRequest request = base;
  ApplyPresetChoices(longEdge, request);
  EXPECT_EQ(request.TargetWidth, 1600);
  EXPECT_EQ(request.TargetHeight, 1600);
  EXPECT_TRUE(request.FitInsideBox);
  // A kilobyte counts 1000 bytes here: 500 x 1000 = 500000, not 512000.
  EXPECT_EQ(request.MaxFileBytes, 500000u);
  EXPECT_TRUE(request.JpegCoding.optimizeHuffman);
  EXPECT_EQ(request.Folder, "/photos") << "not a preset's";
  EXPECT_TRUE(request.KeepGoing) << "not a preset's";

  TPresetChoices beside;
  beside.TargetHeight = 600;
  beside.Place = TOutputPlace::opBeside;
  beside.NamePattern = "{name}_small.jpg";
  request = base;
  // Set before applying, to show that a preset placing outputs beside the sources clears an output
  // folder chosen earlier.
  request.OutputFolder = "/elsewhere";
  ApplyPresetChoices(beside, request);
  EXPECT_EQ(request.TargetWidth, 0) << "the preset's Auto";
  EXPECT_EQ(request.TargetHeight, 600);
  EXPECT_FALSE(request.FitInsideBox);
  EXPECT_TRUE(request.Beside);
  EXPECT_EQ(request.OutputFolder, "");
  EXPECT_EQ(request.NamePattern, "{name}_small.jpg");

  // The reverse of the case above: the preset's folder arrives in OutputFolder and Beside stays
  // off.
  TPresetChoices other;
  other.Place = TOutputPlace::opOtherFolder;
  other.OtherFolder = kRoot + std::string("srv/small");
  other.KeepTree = true;
  request = base;
  ApplyPresetChoices(other, request);
  EXPECT_EQ(request.OutputFolder, kRoot + std::string("srv/small"));
  EXPECT_FALSE(request.Beside);
  EXPECT_TRUE(request.KeepTree);
}

}  // namespace
}  // namespace quorvel
