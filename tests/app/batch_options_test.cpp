/*
 * Feeds command lines to ParseBatchOptions in this process and compares the action, the refusal
 * and the fields of the request it gives back. The Parse helper builds the argument array and
 * hands over a function that supplies the presets, so that no test depends on a real settings
 * store. Refusals and the preset listing are compared as whole texts, so a change of wording there
 * has to be made here too. The preset tests share the list of SavedPresets, which holds two usable
 * presets and one damaged one.
 */
#include "app/batch_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "convert/picture_formats.h"

#include <string>
#include <vector>

// The formats this build reads: a build without libheif, libwebp and
// libtiff (the Windows and ARM builds) reads JPEG, PNG and bitmap files.
#if QUORVEL_FORMAT_LIBRARIES
#define QUORVEL_FORMATS_READ "jpeg, heic, avif, png, webp, tiff, bmp"
#else
#define QUORVEL_FORMATS_READ "jpeg, png, bmp"
#endif

namespace quorvel {
namespace {

// Runs the parser on args with a program name put before them, as main would receive them. By
// default the store is empty, which leaves the built-in presets.
TBatchOptions Parse(std::vector<std::string> args,
                    const std::function<TPresetList()>& presets = [] { return PresetsOf({}); }) {
  args.insert(args.begin(), "quorvel-batch");
  std::vector<const char*> argv;
  // The pointers are taken after the insertion above: a change to args from here on could move its
  // strings and leave argv pointing at nothing. They last as long as this call, so the options
  // returned need texts of their own.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseBatchOptions(static_cast<int>(argv.size()), argv.data(), presets);
}

// Every form a value can be written in sets the same field.
TEST(ParseBatchOptions, AcceptsEveryFormOfAValue) {
  // The value joined to the short letter, as the next word, after an equals sign, and with FOLDER
  // before the option.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q85", "F"}, {"-q", "85", "F"}, {"--quality=85", "F"},
        {"--quality", "85", "F"}, {"F", "--quality", "85"}}) {
    const TBatchOptions options = Parse(args);
    // A refused line has no request worth comparing, so the test stops here and shows the refusal.
    ASSERT_EQ(options.action, TBatchOptions::TAction::baConvert) << options.refusal;
    EXPECT_EQ(options.request.Quality, 85) << args[0];
    EXPECT_EQ(options.request.Folder, "F");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--metadata=none", "F"}, {"--metadata", "none", "F"}}) {
    EXPECT_EQ(Parse(args).request.Metadata, TMetadataPolicy::mpNone) << args[0];
  }
}

TEST(ParseBatchOptions, EachOptionSetsItsOwnField) {
  // The numbers differ from each other (40, 800, 600, 1000, 3), so that a value landing in a
  // neighbour's field shows.
  const TBatchOptions options =
      Parse({"-y", "-p", "40", "-W", "800", "-H", "600", "-t", "1000", "-k", "--keep-tree", "-n", "--no-rotate",
             "-j", "3", "--fast", "--quiet", "--metadata", "all", "--no-keep-dates", "--optimize", "--progressive",
             "--subsampling", "4:4:4", "--name", "{date}/{n}.jpg", "pics//"});
  ASSERT_EQ(options.action, TBatchOptions::TAction::baConvert) << options.refusal;
  EXPECT_TRUE(options.yes);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.dryRun);
  EXPECT_EQ(options.request.Quality, 85);  // untouched: the command line's default, not the window's 100
  EXPECT_EQ(options.request.RelativePercent, 40);
  EXPECT_EQ(options.request.TargetWidth, 800);
  EXPECT_EQ(options.request.TargetHeight, 600);
  EXPECT_EQ(options.request.SizeThreshold, 1000);
  EXPECT_TRUE(options.request.KeepGoing);
  EXPECT_TRUE(options.request.KeepTree);
  EXPECT_TRUE(options.request.FastDecode);
  EXPECT_FALSE(options.request.Rotate);
  EXPECT_EQ(options.request.Jobs, 3);
  EXPECT_EQ(options.request.Metadata, TMetadataPolicy::mpAll);
  EXPECT_FALSE(options.request.KeepDates);
  // The outer parentheses are needed: the preprocessor does not see braces as a group and would
  // split the macro's arguments at the commas inside them.
  EXPECT_EQ(options.request.JpegCoding,
            (TJpegCoding{.optimizeHuffman = true, .progressive = true, .subsampling = TChromaSubsampling::cs444}));
  EXPECT_EQ(options.request.Folder, "pics");  // as the window names a folder
  EXPECT_EQ(Parse({"--subsampling=4:2:2", "F"}).request.JpegCoding.subsampling, TChromaSubsampling::cs422);
  EXPECT_EQ(options.request.NamePattern, "{date}/{n}.jpg");
  EXPECT_FALSE(options.request.Beside);
  EXPECT_TRUE(Parse({"--beside", "F"}).request.Beside);

  // With nothing but FOLDER each field keeps its default. These are what a script without options
  // relies on.
  const TBatchOptions none = Parse({"F"});
  EXPECT_FALSE(none.yes || none.quiet || none.dryRun || none.request.KeepGoing || none.request.KeepTree ||
               none.request.FastDecode);
  EXPECT_TRUE(none.request.Rotate);
  // 0 means that no number was given. It cannot be confused with a typed one, since --jobs refuses
  // anything below 1.
  EXPECT_EQ(none.request.Jobs, 0);
  EXPECT_EQ(none.request.Metadata, TMetadataPolicy::mpPhoto);
  EXPECT_TRUE(none.request.KeepDates);
  EXPECT_EQ(none.request.JpegCoding, TJpegCoding{});  // the stream the program always wrote
  EXPECT_EQ(none.request.NamePattern, "");  // the names it always gave
}

// FOLDER as typed, and as the run names it: trailing separators go, a
// root keeps its own (on Windows "C:" alone would be the drive's current
// folder, not its root).
struct FolderCase {
  const char* typed;
  const char* folder;
};
// The root written twice comes down to one separator on both platforms. The other cases differ
// because a backslash separates folders on Windows only.
const FolderCase kFolderCases[] = {
    {"/", "/"},
    {"//", "/"},
#if defined(_WIN32)
    {"C:\\", "C:\\"},
    {"C:/", "C:/"},
    {"C:\\photos\\", "C:\\photos"},
    {"C:/photos/", "C:/photos"},
    {"\\\\server\\share\\", "\\\\server\\share"},
#else
    {"/photos/", "/photos"},
    {"photos\\", "photos\\"},  // a backslash is part of a name here
#endif
};

TEST(ParseBatchOptions, FolderLosesTrailingSeparatorsButARootKeepsItsOwn) {
  for (const FolderCase& c : kFolderCases) EXPECT_EQ(Parse({c.typed}).request.Folder, c.folder) << c.typed;
}

// The values that are no plain number: a box, a file size in its units,
// a folder.
TEST(ParseBatchOptions, ReadsBoxesFileSizesAndFolders) {
  // One word fills three fields: the width, the height and the flag that makes them a box to fit
  // into.
  const TBatchOptions fit = Parse({"--fit", "2000x1500", "F"});
  EXPECT_EQ(fit.request.TargetWidth, 2000);
  EXPECT_EQ(fit.request.TargetHeight, 1500);
  EXPECT_TRUE(fit.request.FitInsideBox);
  EXPECT_EQ(Parse({"--fit=30X20", "F"}).request.TargetHeight, 20);
  // A long edge is a square box: with 1920 x 1920 to fit into, whichever side is longer is the one
  // held to 1920.
  const TBatchOptions longEdge = Parse({"--long-edge", "1920", "F"});
  EXPECT_EQ(longEdge.request.TargetWidth, 1920);
  EXPECT_EQ(longEdge.request.TargetHeight, 1920);
  EXPECT_TRUE(longEdge.request.FitInsideBox);
  // The same two fields, but as plain width and height: -W and -H leave the box flag off.
  EXPECT_FALSE(Parse({"-W", "10", "-H", "10", "F"}).request.FitInsideBox);

  // K and KiB count in 1024, KB in 1000, in capitals or not: 500K is 500 x 1024 = 512000, 2M is 2
  // x 1048576 = 2097152, and 2mb is 2000000.
  const struct {
    const char* text;
    std::uint64_t bytes;
  } sizes[] = {{"500000", 500000}, {"500K", 512000}, {"500k", 512000},     {"500KiB", 512000},
               {"500KB", 500000},  {"2M", 2097152},  {"2MiB", 2097152}, {"2mb", 2000000}};
  for (const auto& size : sizes) {
    const TBatchOptions options = Parse({"--max-size", size.text, "F"});
    ASSERT_EQ(options.action, TBatchOptions::TAction::baConvert) << size.text << ": " << options.refusal;
    EXPECT_EQ(options.request.MaxFileBytes, size.bytes) << size.text;
  }
  // 0 stands for no limit, which is why --max-size itself refuses 0.
  EXPECT_EQ(Parse({"F"}).request.MaxFileBytes, 0u);

  EXPECT_EQ(Parse({"-o", "out//", "F"}).request.OutputFolder, "out");
  // The root keeps its separator here as it does for FOLDER, also when the value is joined to the
  // letter.
  EXPECT_EQ(Parse({"-o/", "F"}).request.OutputFolder, "/");
  EXPECT_EQ(Parse({"F"}).request.OutputFolder, "");
}

TEST(ParseBatchOptions, DoubleDashEndsTheOptions) {
  // Without the double dash the name would be read as a group starting with the option -o.
  EXPECT_EQ(Parse({"-y", "--", "-odd-folder"}).request.Folder, "-odd-folder");
  EXPECT_EQ(Parse({"-"}).request.Folder, "-");  // a lone dash is a name
  // --help is answered as soon as it is met: the unknown option behind it is not refused.
  EXPECT_EQ(Parse({"--help", "--nonsense"}).action, TBatchOptions::TAction::baHelp);
  EXPECT_EQ(Parse({"-h"}).action, TBatchOptions::TAction::baHelp);
  EXPECT_EQ(Parse({"--version"}).action, TBatchOptions::TAction::baVersion);
}

TEST(ParseBatchOptions, FormatsAndBackgroundTakeNamesAndColours) {
  const TBatchOptions chosen = Parse({"--formats", "jpeg,bmp", "--background=#1A2b3C", "F"});
  ASSERT_EQ(chosen.action, TBatchOptions::TAction::baConvert) << chosen.refusal;
  // The names used here are read in both kinds of build, so PictureFormatNamed has a value to
  // dereference in each.
  EXPECT_EQ(chosen.request.Formats, FormatSetOf(*PictureFormatNamed("jpeg")) | FormatSetOf(*PictureFormatNamed("bmp")));
  // Two hexadecimal digits a channel, red first, in either case. The number sign may be left out,
  // as 00ff00 below shows.
  EXPECT_EQ(chosen.request.Background, (TRgbColour{0x1A, 0x2B, 0x3C}));
  EXPECT_EQ(Parse({"--formats=png", "--background", "black", "F"}).request.Formats,
            FormatSetOf(*PictureFormatNamed("png")));
  EXPECT_EQ(Parse({"--background", "black", "F"}).request.Background, (TRgbColour{0, 0, 0}));
  EXPECT_EQ(Parse({"--background", "00ff00", "F"}).request.Background, (TRgbColour{0, 255, 0}));

  // The other names people give formats.
  EXPECT_EQ(Parse({"--formats", "jpg,bmp", "F"}).request.Formats, chosen.request.Formats);
#if QUORVEL_FORMAT_LIBRARIES
  // These aliases belong to formats that need the optional libraries; without them both lines
  // would be refused and the comparison would say nothing.
  EXPECT_EQ(Parse({"--formats", "jpg,tif,heif", "F"}).request.Formats,
            Parse({"--formats", "jpeg,tiff,heic", "F"}).request.Formats);
#endif

  // Without the options the set is the build's default, and transparent parts go onto white.
  const TBatchOptions none = Parse({"F"});
  EXPECT_EQ(none.request.Formats, DefaultFormats());
  EXPECT_EQ(none.request.Background, (TRgbColour{255, 255, 255}));
}

TEST(ParseBatchOptions, RefusesWhatItCannotRead) {
  // The common beginnings of the refusals below. Each ends before the quoted value, which the case
  // adds as it was typed.
  const std::string kBox = "--fit takes a width and a height of at least 1 joined by x, such as 2000x1500, not ";
  const std::string kFileSize = "--max-size takes a size of at least 1 byte, such as 500000, 500K, 500KB or 2M, not ";
  // QUORVEL_FORMATS_READ is a string literal that the compiler joins to its neighbours, so its
  // names and their order must match the refusal of the build under test.
  const std::string kFormats =
      "--formats takes names of formats read, joined by commas (" QUORVEL_FORMATS_READ "), not ";
  const std::string kColour = "--background takes a colour as #RRGGBB in hexadecimal, white or black, not ";
  // A refusal names the long option even where the short one was typed (-q101 gives --quality),
  // and in a list just the word at fault. In 0x10 the width is 0, not a hexadecimal number;
  // "jpeg," ends in an empty name; +12345 has six characters, but a sign is no digit.
  // 18014398509481984M is 2^54 x 2^20, which 64 bits would wrap to 0, so the overflow has to be
  // caught before the product is used.
  const struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"-q101", "F"}, "--quality takes a whole number from 0 to 100, not \"101\""},
      {{"--width=-1", "F"}, "--width takes a whole number of at least 0, not \"-1\""},
      {{"--jobs", "2x", "F"}, "--jobs takes a whole number from 1 to 1024, not \"2x\""},
      {{"F", "-t"}, "--threshold needs a value"},
      {{"--metadata", "gps", "F"}, "--metadata takes one of photo, all, none, not \"gps\""},
      {{"--metadata=Photo", "F"}, "--metadata takes one of photo, all, none, not \"Photo\""},
      {{"F", "--metadata"}, "--metadata needs a value"},
      {{"--name", "{name", "F"}, "--name takes a name pattern such as {name}_small.jpg, and \"{name\" has a '{' without its '}'"},
      {{"--name=../{n}", "F"}, "--name takes a name pattern such as {name}_small.jpg, and \"../{n}\" names the folder \"..\": outputs stay below their folder"},
      {{"--beside", "--keep-tree", "F"}, "--beside and --keep-tree cannot be given together"},
      {{"-o", "x", "--beside", "F"}, "--beside and --output cannot be given together"},
      {{"--subsampling", "4:1:1", "F"}, "--subsampling takes one of 4:2:0, 4:2:2, 4:4:4, not \"4:1:1\""},
      {{"-k1", "F"}, "unknown option -k1"},  // a switch takes no value
      {{"--keep-going=yes", "F"}, "unknown option --keep-going=yes"},
      {{"--dry", "F"}, "unknown option --dry"},  // no abbreviations
      {{"-x", "F"}, "unknown option -x"},
      {{"-y"}, "no FOLDER given"},
      {{""}, "the FOLDER is an empty name"},
      {{"A", "B"}, "only one FOLDER can be given (\"A\", \"B\")"},
      {{"--fit", "2000", "F"}, kBox + "\"2000\""},
      {{"--fit=0x10", "F"}, kBox + "\"0x10\""},
      {{"--fit=10x", "F"}, kBox + "\"10x\""},
      {{"--long-edge", "0", "F"}, "--long-edge takes a whole number of at least 1, not \"0\""},
      {{"--fit", "10x10", "-W", "5", "F"}, "--fit and --width cannot be given together"},
      {{"-H", "5", "--long-edge", "10", "F"}, "--long-edge and --height cannot be given together"},
      {{"--fit", "10x10", "--long-edge", "10", "F"}, "--fit and --long-edge cannot be given together"},
      {{"--max-size", "0", "F"}, kFileSize + "\"0\""},
      {{"--max-size", "2G", "F"}, kFileSize + "\"2G\""},
      {{"--max-size", "-5K", "F"}, kFileSize + "\"-5K\""},
      {{"--max-size", "18014398509481984M", "F"}, kFileSize + "\"18014398509481984M\""},  // 2^74 bytes
      {{"--output=", "F"}, "--output takes a folder name, not \"\""},
      {{"F", "-o"}, "--output needs a value"},
      {{"--formats", "jpeg,tga", "F"}, kFormats + "\"tga\""},
      {{"--formats", "jpeg,", "F"}, kFormats + "\"\""},
      {{"--formats=gif", "F"}, kFormats + "\"gif\": GIF files are not read"},
      {{"--formats", "JPEG", "F"}, kFormats + "\"JPEG\""},
      {{"--background", "#12345", "F"}, kColour + "\"#12345\""},
      {{"--background=12345g", "F"}, kColour + "\"12345g\""},
      {{"--background", "+12345", "F"}, kColour + "\"+12345\""},
  };
  for (const auto& c : cases) {
    const TBatchOptions options = Parse(c.args);
    // Not an ASSERT, so that one wrong case does not hide those after it.
    EXPECT_EQ(options.action, TBatchOptions::TAction::baRefuse) << c.refusal;
    EXPECT_EQ(options.refusal, c.refusal);
  }
}

// --help lists every option from the same table the parsing reads, and fits
// a terminal of 80 columns.
TEST(BatchUsage, ListsEveryOptionWithinEightyColumns) {
  const std::string usage = BatchUsage();
  // Built from kBatchQuality, so that the help has to follow when the default changes.
  EXPECT_NE(usage.find("JPEG quality, 0 to 100 (default " + std::to_string(kBatchQuality) + ")"), std::string::npos);
  // Four leading blanks mark options without a short letter: they stand where the letter and its
  // comma would. The entries ending in a colon are the explained values of --metadata.
  for (const char* names : {"-y, --yes", "-q, --quality Q", "-p, --percent P", "-W, --width W",
                            "-H, --height H", "-t, --threshold T", "-k, --keep-going", "    --keep-tree",
                            "-n, --dry-run", "    --no-rotate", "    --metadata WHAT", "photo: ", "all: ",
                            "none: ", "    --no-keep-dates", "-j, --jobs N", "    --fast", "    --quiet", "-h, --help",
                            "    --version", "    --fit WxH", "    --long-edge N", "    --max-size SIZE",
                            "-o, --output DIR"}) {
    EXPECT_NE(usage.find(names), std::string::npos) << names;
  }
  std::size_t start = 0;
  // end is the position of the newline, so end - start is the length without it. The limit of 79
  // leaves the last column of the terminal free.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

// A full path, and as --list-presets writes it for the shell.
#if defined(_WIN32)
const char* const kOtherFolder = "C:\\photos' small";
const char* const kOtherFolderWord = "'C:\\photos'\\'' small'";
#else
const char* const kOtherFolder = "/srv/photos' small";
// A single-quoted shell word cannot contain an apostrophe, so the quotes are closed, an escaped
// apostrophe follows, and they are opened again: four characters for one.
const char* const kOtherFolderWord = "'/srv/photos'\\'' small'";
#endif

// Presets saved by the desktop program, as its settings store holds them.
TPresetList SavedPresets() {
  // A width alone, with the height left at its default, beside the sources and with a name pattern
  // that contains a blank, so that its listing needs quotes.
  TPresetChoices beside;
  beside.Quality = 70;
  beside.TargetWidth = 640;
  beside.Place = TOutputPlace::opBeside;
  beside.NamePattern = "{name} small.jpg";
  // Sets the choices the first preset leaves alone: a box that is not square, a folder, the
  // sub-folders, the formats and the chroma subsampling.
  TPresetChoices elsewhere;
  elsewhere.Quality = 75;
  elsewhere.FitInsideBox = true;
  elsewhere.TargetWidth = 1200;
  elsewhere.TargetHeight = 900;
  elsewhere.Place = TOutputPlace::opOtherFolder;
  elsewhere.OtherFolder = kOtherFolder;
  elsewhere.KeepTree = true;
  elsewhere.Formats = FormatSetOf(*PictureFormatNamed("jpeg"));
  elsewhere.JpegCoding.subsampling = TChromaSubsampling::cs444;
  // StoredValuesOf writes the choices as the store's keys and texts, and PresetsOf reads them
  // back, so both directions are in use here. The third group's Quality is no number, which puts
  // it among the skipped ones.
  std::vector<TStoredGroup> stored = {{"Beside", StoredValuesOf(beside)}, {"Elsewhere", StoredValuesOf(elsewhere)},
                                      {"Broken", {{"Quality", "high"}}}};
  return PresetsOf(stored);
}

// --preset sets what the preset holds where it stands: what options before
// it set for the same choices is set again; options after it change it, a
// size option the whole size, a place the other place. Worked by hand from
// the presets' values.
TEST(ParseBatchOptions, PresetSetsItsChoicesAndOptionsAfterItChangeThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Percent 100 is the value without a percent option, and a width or height of 0 means none is
    // set.
    int quality, percent, width, height;
    bool fit;
    std::string output;
    // The three fields that tell the place. Beside excludes the other two: -o or --keep-tree after
    // such a preset turns it off, and --beside after Elsewhere empties the folder and drops the
    // sub-folders.
    bool beside, keepTree;
  };
  // web holds a box of 2048 x 2048. A width of 800 after it clears the height and the box flag as
  // well, giving 800 x 0; a height of 600 after that width is added to it, giving 800 x 600. With
  // -p 50 the box goes altogether, leaving 0 x 0 at 50 percent.
  const Case cases[] = {
      {"Web", {"--preset", "web", "F"}, 82, 100, 2048, 2048, true, "", false, false},
      {"AnyCase", {"--preset=WEB", "F"}, 82, 100, 2048, 2048, true, "", false, false},
      {"OptionBeforeIsSetAgain", {"--quality", "70", "-W", "300", "--preset", "web", "F"}, 82, 100, 2048, 2048, true,
       "", false, false},
      {"QualityAfter", {"--preset", "web", "--quality", "70", "F"}, 70, 100, 2048, 2048, true, "", false, false},
      {"WidthAfterTakesTheWholeSize", {"--preset", "web", "--width", "800", "F"}, 82, 100, 800, 0, false, "", false,
       false},
      {"PercentAfter", {"--preset", "web", "-p", "50", "F"}, 82, 50, 0, 0, false, "", false, false},
      {"WidthAndHeightAfter", {"--preset", "web", "-W", "800", "-H", "600", "F"}, 82, 100, 800, 600, false, "", false,
       false},
      {"FitAfterTheWindowsBox", {"--preset", "Elsewhere", "--fit", "100x50", "F"}, 75, 100, 100, 50, true,
       kOtherFolder, false, true},
      {"Beside", {"--preset", "beside", "F"}, 70, 100, 640, 0, false, "", true, false},
      {"OutputAfterBeside", {"--preset", "Beside", "-o", "/out", "F"}, 70, 100, 640, 0, false, "/out", false, false},
      {"KeepTreeAfterBeside", {"--preset", "Beside", "--keep-tree", "F"}, 70, 100, 640, 0, false, "", false, true},
      {"BesideAfterAnotherFolder", {"--preset", "Elsewhere", "--beside", "F"}, 75, 100, 1200, 900, true, "", true,
       false},
      {"TheLaterPresetWins", {"--preset", "Elsewhere", "--preset", "phone", "F"}, 85, 100, 1080, 1080, true, "",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // Counts the calls: the last case names two presets and must still read the store once.
    const TBatchOptions options = Parse(c.args, [&reads] {
      ++reads;
      return SavedPresets();
    });
    ASSERT_EQ(options.action, TBatchOptions::TAction::baConvert) << options.refusal;
    EXPECT_EQ(reads, 1) << "the store is read once";
    EXPECT_EQ(options.request.Quality, c.quality);
    EXPECT_EQ(options.request.RelativePercent, c.percent);
    EXPECT_EQ(options.request.TargetWidth, c.width);
    EXPECT_EQ(options.request.TargetHeight, c.height);
    EXPECT_EQ(options.request.FitInsideBox, c.fit);
    EXPECT_EQ(options.request.OutputFolder, c.output);
    EXPECT_EQ(options.request.Beside, c.beside);
    EXPECT_EQ(options.request.KeepTree, c.keepTree);
    EXPECT_EQ(options.request.Folder, "F");
  }
  // The preset's choices that the table has no column for.
  const TBatchOptions elsewhere = Parse({"--preset", "Elsewhere", "F"}, SavedPresets);
  EXPECT_EQ(elsewhere.request.Formats, FormatSetOf(*PictureFormatNamed("jpeg")));
  EXPECT_EQ(elsewhere.request.JpegCoding.subsampling, TChromaSubsampling::cs444);
  EXPECT_EQ(Parse({"--preset", "Beside", "F"}, SavedPresets).request.NamePattern, "{name} small.jpg");
  EXPECT_EQ(Parse({"--preset", "archive", "F"}).request.Metadata, TMetadataPolicy::mpAll);
  // A run without a preset must not touch the store at all. ADD_FAILURE is used because FAIL
  // returns without a value, which a function returning a list cannot do.
  EXPECT_EQ(Parse({"F"}, [] {
              ADD_FAILURE() << "the store is read for presets only";
              return PresetsOf({});
            }).request.Quality,
            85);
}

TEST(ParseBatchOptions, PresetsThatAreNoneAreRefused) {
  const TBatchOptions unknown = Parse({"--preset", "holiday", "F"}, SavedPresets);
  EXPECT_EQ(unknown.action, TBatchOptions::TAction::baRefuse);
  // The names offered are the built-in ones, then the saved ones in the store's order; Broken is
  // left out because it could not be used.
  EXPECT_EQ(unknown.refusal, "--preset takes the name of a preset (e-mail, web, phone, archive, Beside, Elsewhere), "
                             "not \"holiday\"");
  // A damaged preset is still found by its name, in any case, so that the user learns what is
  // wrong with it instead of reading that it does not exist.
  const TBatchOptions broken = Parse({"--preset", "broken", "F"}, SavedPresets);
  EXPECT_EQ(broken.action, TBatchOptions::TAction::baRefuse);
  EXPECT_EQ(broken.refusal, "--preset cannot use the preset \"Broken\" of the desktop program's settings: its "
                            "Quality \"high\" is not a whole number from 0 to 100");
  EXPECT_EQ(Parse({"--preset"}).refusal, "--preset needs a value");
}

// --list-presets answers without a FOLDER: every preset with the options it
// stands for, which given instead of it ask the same of a run.
TEST(ParseBatchOptions, ListedPresetsStandForTheirOptions) {
  const TBatchOptions options = Parse({"--list-presets"}, SavedPresets);
  ASSERT_EQ(options.action, TBatchOptions::TAction::baListPresets) << options.refusal;
  // Has to stop the test: the lines below dereference presets.
  ASSERT_TRUE(options.presets);
  ASSERT_EQ(options.presets->skipped.size(), 1u);
  EXPECT_EQ(options.presets->skipped[0].name, "Broken");
  // A square box is listed as --long-edge, any other as --fit, and a width alone as --width. The
  // skipped preset has no line.
  const std::string listing = PresetListing(*options.presets);
  EXPECT_EQ(listing,
            "e-mail (built in): --quality 85 --long-edge 1600 --optimize\n"
            "web (built in): --quality 82 --long-edge 2048 --optimize --progressive\n"
            "phone (built in): --quality 85 --long-edge 1080 --optimize\n"
            "archive (built in): --quality 92 --percent 100 --metadata all --keep-tree --optimize\n"
            "Beside: --quality 70 --width 640 --name '{name} small.jpg' --beside\n"
            "Elsewhere: --quality 75 --fit 1200x900 --formats jpeg --output " + std::string(kOtherFolderWord) +
                " --keep-tree --subsampling 4:4:4\n");
  // Takes each line apart as a shell would, parses the words, and compares the request with the
  // one --preset gives.
  for (const TPreset& preset : options.presets->presets) {
    SCOPED_TRACE(preset.name);
    std::vector<std::string> words;
    const std::size_t start = listing.find(preset.name + (preset.builtIn ? " (built in): " : ": "));
    std::string line = listing.substr(start, listing.find('\n', start) - start);
    // None of the names contains a colon and a blank, so the first pair ends the label and what
    // follows is the options.
    line = line.substr(line.find(": ") + 2);
    // Undo the shell's quotes the listing put in.
    std::string word;
    // quoted tells whether i is inside quotes. any remembers that the current word had some, so
    // that an empty quoted word at the line's end is kept.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Tested before the single quote below, which would otherwise take its first character as
      // the closing one. The four characters add one apostrophe, i += 3 and the loop's own step
      // pass them, and quoted stays true because they close and reopen the quotes.
      if (line.compare(i, 4, "'\\''") == 0 && quoted) {
        word += '\'';
        i += 3;
      } else if (line[i] == '\'') {
        quoted = !quoted;
        any = true;
      } else if (line[i] == ' ' && !quoted) {
        // A blank inside quotes belongs to the word, as in the pattern "{name} small.jpg"; outside
        // them it ends the word.
        words.push_back(word);
        word.clear();
        any = false;
      } else {
        word += line[i];
      }
    }
    // No blank follows the last word, so the loop leaves it here.
    if (!word.empty() || any) words.push_back(word);
    words.push_back("F");
    // Parsed without the saved presets, so that the words have to carry the whole meaning
    // themselves.
    const TBatchOptions alone = Parse(words);
    ASSERT_EQ(alone.action, TBatchOptions::TAction::baConvert) << alone.refusal;
    // Compares the whole request: a choice missing from the listing shows up here, unless it
    // equals the command line's default.
    EXPECT_EQ(alone.request, Parse({"--preset", preset.name, "F"}, SavedPresets).request);
  }
}

}  // namespace
}  // namespace quorvel
