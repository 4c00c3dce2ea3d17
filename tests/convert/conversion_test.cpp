#include "convert/conversion.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "convert/dry_run.h"
#include "convert/picture_job.h"
#include "convert/size_rules.h"
#include "core/errors.h"
#include "imageio/bitmap_file.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "resample/resample.h"
#include "imageio/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/processes.h"
#include "support/temp_folder.h"
#include "support/tiff_builder.h"

namespace quorvel {
namespace {

using quorvel::test::DecodedSize;
using quorvel::test::Native;
using quorvel::test::ReadFileBytes;
using quorvel::test::TDecodedSize;
using quorvel::test::TempFolder;
using quorvel::test::WriteBmp;
using quorvel::test::WriteJpeg;
using Log = std::vector<std::string>;

// Records every call of the run in order and answers from its fields.
class RecordingHost : public TConversionHost {
 public:
  TConfirmationAnswer answer = caYes;
  // Asked for each file reported, to change the caller's values the way a
  // user does while the run goes on.
  std::function<void(int index)> onFile;
  // Asked whenever the run asks whether to stop, with the index of the
  // file last reported (-1: none yet).
  std::function<bool(int lastReported)> stopAt;
  Log log;
  Log skipped;
  bool skipReasons = false;  // whether skipped names the reason too
  Log failures;
  Log replaced;
  Log folderFailures;
  Log warnings;
  Log overSizeLimit;  // "path: bytes"
  Log damaged;        // "path: reason"
  Log outputFull;     // "path: message"
  int replacing = -1;  // as the last question counted them

  TConfirmationAnswer AskConfirmation(const TConfirmation& question) override {
    lastReported_ = -1;  // a new run
    log.push_back("ask " + question.text);
    replacing = question.replacing;
    return answer;
  }
  // Not logged: how often it comes depends on how fast the workers are.
  bool StopRequested() override { return stopAt && stopAt(lastReported_); }
  void Report(const TRunEvent& event) override {
    std::visit(TVisitor{
                   [&](const TShowProgress& e) { log.push_back("show " + std::to_string(e.total)); },
                   [&](const TReportFile& e) {
                     log.push_back("file " + std::to_string(e.index) + " " + e.fileName);
                     lastReported_ = e.index;
                     if (onFile) onFile(e.index);
                   },
                   [&](const THideProgress&) { log.push_back("hide"); },
                   [&](const TReportStopped& e) { log.push_back("stopped after " + std::to_string(e.doneCount)); },
                   [&](const TReportSkipped& e) { skipped.push_back(skipReasons ? e.path + ": " + e.reason : e.path); },
                   [&](const TReportFailure& e) { failures.push_back(e.path + ": " + e.message); },
                   [&](const TReportReplaced& e) { replaced.push_back(e.earlierPath + " by " + e.path); },
                   [&](const TReportMetadataLost& e) { warnings.push_back(e.path + ": " + e.reason); },
                   [&](const TReportOutputFolderFailed& e) { folderFailures.push_back(e.outputFolder); },
                   [&](const TReportOverSizeLimit& e) {
                     overSizeLimit.push_back(e.path + ": " + std::to_string(e.bytes));
                   },
                   [&](const TReportDamaged& e) { damaged.push_back(e.path + ": " + e.reason); },
                   [&](const TReportOutputFull& e) { outputFull.push_back(e.path + ": " + e.message); },
                   // Seen in the outputs, and in the record (RunRecord tests).
                   [](const TReportWritten&) {},
                   [](const TReportNotRead&) {},
               },
               event);
  }

 private:
  int lastReported_ = -1;
};

// The calls for one file: JPEG and bitmap files alike.
Log Steps(int index, const std::string& name) { return {"file " + std::to_string(index) + " " + name}; }
Log Opening(int count) { return {"ask Do you want to convert " + std::to_string(count) + " pictures?"}; }
Log Concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class RunConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    request.Folder = folder.Path();
    request.Quality = 90;
    request.RelativePercent = 50;
  }
  std::string Output(const std::string& name) const { return folder / ("downsampeled/" + name); }
  bool OutputFolderExists() const { return std::filesystem::exists(folder / "downsampeled"); }

  TempFolder folder;
  TConversionRequest request;
  RecordingHost host;
};

TEST_F(RunConversionTest, NoPictureAsksAboutZeroAndDoesNothingElse) {
  folder.WriteFile("notes.txt", "x");
  for (const TConfirmationAnswer answer : {caYes, caNo}) {
    host.answer = answer;
    host.log.clear();
    RunConversion(host, request);
    EXPECT_EQ(host.log, Opening(0));
    EXPECT_FALSE(OutputFolderExists());
  }
}

TEST_F(RunConversionTest, OnePictureRunsTheWholeSequence) {
  WriteJpeg(folder / "a.jpg", 101, 67);
  RunConversion(host, request);
  EXPECT_EQ(host.log, Concat({Opening(1), {"show 1"}, Steps(0, "a.jpg"), {"hide"}}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{50, 34}));
  EXPECT_TRUE(host.skipped.empty());
}

TEST_F(RunConversionTest, ThreePicturesInWalkOrderWithBitmapsAndMixedCase) {
  WriteJpeg(folder / "a.JPEG", 40, 20);
  folder.MakeFolder("s/t");
  WriteBmp(folder / "s/photo.BMP", 30, 10);
  WriteJpeg(folder / "s/t/c.Img", 20, 40);
  RunConversion(host, request);
  EXPECT_EQ(host.log, Concat({Opening(3), {"show 3"}, Steps(0, "a.JPEG"), Steps(1, "photo.BMP"),
                              Steps(2, "c.Img"), {"hide"}}));
  // Every output keeps its source's name and holds JPEG data.
  EXPECT_EQ(DecodedSize(Output("a.JPEG")), (TDecodedSize{20, 10}));
  EXPECT_EQ(DecodedSize(Output("photo.BMP")), (TDecodedSize{15, 5}));
  EXPECT_EQ(DecodedSize(Output("c.Img")), (TDecodedSize{10, 20}));
}

TEST_F(RunConversionTest, AnsweringNoCreatesAndConvertsNothing) {
  WriteJpeg(folder / "a.jpg", 10, 10);
  host.answer = caNo;
  RunConversion(host, request);
  EXPECT_EQ(host.log, Opening(1));
  EXPECT_FALSE(OutputFolderExists());
}

TEST_F(RunConversionTest, ExistingOutputIsReplacedAndItsPicturesAreNotInputs) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  folder.MakeFolder("downsampeled");
  folder.WriteFile("downsampeled/a.jpg", "old");
  WriteJpeg(Output("earlier.jpg"), 8, 8);
  WriteJpeg(Output("kept/older.jpg"), 8, 8);
  RunConversion(host, request);
  EXPECT_EQ(host.log, Concat({Opening(1), {"show 1"}, Steps(0, "a.jpg"), {"hide"}}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{20, 20}));
  EXPECT_EQ(DecodedSize(Output("earlier.jpg")), (TDecodedSize{8, 8}));  // not shrunk again
  EXPECT_FALSE(std::filesystem::exists(Output("older.jpg")));

#if !defined(_WIN32)  // links need privileges on Windows
  // Reached through a link, the output folder is still the output folder.
  ASSERT_EQ(symlink((folder / "downsampeled").c_str(), (folder / "link").c_str()), 0);
  host.log.clear();
  RunConversion(host, request);
  EXPECT_EQ(host.log[0], "ask Do you want to convert 1 pictures?");
  EXPECT_EQ(DecodedSize(Output("earlier.jpg")), (TDecodedSize{8, 8}));
#endif
}

// Outputs go into another folder, made with the folders on its way; inside
// the folder, its pictures are never converted.
TEST_F(RunConversionTest, AnotherOutputFolderIsMadeAndNeverConverted) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteJpeg(folder / "s/b.jpg", 40, 40);
  TConversionRequest options = request;
  options.OutputFolder = folder / "web/small";
  for (bool keepTree : {false, true}) {
    options.KeepTree = keepTree;
    host.log.clear();
    RunConversion(host, options);
    EXPECT_EQ(host.log[0], "ask Do you want to convert 2 pictures?") << "keep tree: " << keepTree;
    EXPECT_EQ(DecodedSize(folder / "web/small/a.jpg"), (TDecodedSize{20, 20}));
    EXPECT_EQ(DecodedSize(folder / (keepTree ? "web/small/s/b.jpg" : "web/small/b.jpg")), (TDecodedSize{20, 20}));
  }
  EXPECT_FALSE(OutputFolderExists());
}

// A run that could write an output in place of a source is refused after
// the walk, before it asks, and writes nothing: into the folder itself,
// however it is named, and into folders that hold sources where the kept
// tree would put outputs.
TEST_F(RunConversionTest, OutputsBesideTheirSourcesAreRefused) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteJpeg(folder / "s/b.jpg", 40, 40);
  WriteJpeg(folder / "photos/c.jpg", 40, 40);
  WriteJpeg(folder / "photos/photos/c.jpg", 40, 40);
  TempFolder elsewhere;
  elsewhere.MakeFolder("tree");
#if !defined(_WIN32)  // links need privileges on Windows
  ASSERT_EQ(symlink(".", (folder / "downsampeled").c_str()), 0);
  ASSERT_EQ(symlink((folder / "s").c_str(), (elsewhere / "tree/s").c_str()), 0);
#endif
  const std::string itself = ": it is the folder being converted, so the outputs would replace their sources";
  const std::string refusing = "Refusing to write into ";
  const struct {
    const char* name;
    std::string folder;
    std::string outputFolder;  // empty: "downsampeled"
    bool keepTree;
    std::string refusal;
  } cases[] = {
      {"TheFolder", folder.Path(), folder.Path(), false, folder / "" + itself},
      {"TheFolderSpeltOtherwise", folder.Path(), folder / "s/..", false, folder / "s/../" + itself},
#if !defined(_WIN32)
      {"DownsampeledLinkedToTheFolder", folder.Path(), "", false, folder / "downsampeled/" + itself},
      {"TreeLinkedIntoTheFolder", folder.Path(), elsewhere / "tree", true,
       elsewhere / "tree/: " + elsewhere / "tree/s/ holds " + folder / "s/b.jpg" +
           ", a picture being converted, which an output could replace"},
#endif
      {"TreeAboveTheFolder", folder / "photos", folder.Path(), true,
       folder / ": " + folder / "photos/ holds " + folder / "photos/c.jpg" +
           ", a picture being converted, which an output could replace"},
  };
  for (const auto& c : cases) {
    request.Folder = c.folder;
    host.log.clear();
    TConversionRequest options = request;
    options.OutputFolder = c.outputFolder;
    options.KeepTree = c.keepTree;
    try {
      RunConversion(host, options);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const EOutputFolderRefused& error) {
      EXPECT_EQ(error.what(), refusing + c.refusal) << c.name;
    }
    EXPECT_EQ(host.log, Log{}) << c.name;
  }
  EXPECT_EQ(DecodedSize(folder / "a.jpg"), (TDecodedSize{40, 40}));
  EXPECT_EQ(DecodedSize(folder / "s/b.jpg"), (TDecodedSize{40, 40}));
  EXPECT_EQ(DecodedSize(folder / "photos/c.jpg"), (TDecodedSize{40, 40}));
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"tree"});
#if !defined(_WIN32)
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "downsampeled", "photos", "s"}));
#else
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "photos", "s"}));
#endif
}

// Beside their sources no output may replace a file: a source's own name,
// another source's, one of a format not converted, or an output of an
// earlier run (which the walk finds again as a picture). Each is refused
// before the question, by the run and its dry run alike, and nothing is
// written; a pattern that is no pattern is refused the same way.
TEST_F(RunConversionTest, BesideNoOutputReplacesAFile) {
  // (Windows' headers make CopyFile a macro.)
  test::MakeParentFolder(folder / "s/x.png");
  test::WriteBytes(folder / "s/x.png", test::ReadBytes(QUORVEL_TEST_DATA_DIR "/png/rgb8.png"));
  WriteJpeg(folder / "s/x_png.jpg", 40, 30);
  WriteJpeg(folder / "a.jpg", 40, 30);
  const auto sourcesBefore = folder.Names();
  const std::string refusing = "Refusing to write into " + folder / "" + ": the output of ";
  const std::string converted = ", a picture being converted";
  const struct {
    const char* name;
    std::string pattern;
    TFormatSet formats;
    std::string refusal;
  } cases[] = {
      // The folder's own files come first in the walk.
      {"OwnName", "", DefaultFormats(),
       refusing + folder / "a.jpg would be " + folder / "a.jpg" + converted +
           " (a name pattern gives the outputs names of their own)"},
      {"AnotherSourcesName", "{name}_{ext}.jpg", FormatSetOf(*PictureFormatNamed("png")) | FormatSetOf(*PictureFormatNamed("jpeg")),
       refusing + folder / "s/x.png would be " + folder / "s/x_png.jpg" + converted},
      {"AFileNotConverted", "{name}_{ext}.jpg", FormatSetOf(*PictureFormatNamed("png")),
       refusing + folder / "s/x.png would replace " + folder / "s/x_png.jpg" +
           ", which is there already: beside the pictures, no output replaces a file"},
      {"NoPattern", "{name", DefaultFormats(),
       "Refusing to write into " + folder / "" + ": the name pattern \"{name\" has a '{' without its '}'"},
  };
  for (const auto& c : cases) {
    host.log.clear();
    TConversionRequest options = request;
    options.Beside = true;
    options.NamePattern = c.pattern;
    options.Formats = c.formats;
    for (bool dryRun : {false, true}) {
      try {
        if (dryRun) {
          PlanConversion(options, [](const TPlannedPicture&) {});
        } else {
          RunConversion(host, options);
        }
        ADD_FAILURE() << c.name << (dryRun ? " (dry run)" : "") << ": not refused";
      } catch (const EOutputFolderRefused& error) {
        EXPECT_EQ(error.what(), c.refusal) << c.name;
      }
    }
    EXPECT_EQ(host.log, Log{}) << c.name;
    EXPECT_EQ(folder.Names(), sourcesBefore) << c.name;
  }
  EXPECT_EQ(DecodedSize(folder / "s/x_png.jpg"), (TDecodedSize{40, 30}));

  // Names of their own: written next to each source. The next run finds
  // those outputs as pictures, whose names the outputs of their sources
  // would take: refused.
  TConversionRequest options = request;
  options.Beside = true;
  options.NamePattern = "{name}-{ext}.jpg";
  RunConversion(host, options);
  EXPECT_EQ(host.failures, Log{});
  EXPECT_EQ(DecodedSize(folder / "s/x-png.jpg"), (TDecodedSize{6, 4}));
  EXPECT_EQ(DecodedSize(folder / "s/x_png-jpg.jpg"), (TDecodedSize{20, 15}));
  EXPECT_EQ(DecodedSize(folder / "a-jpg.jpg"), (TDecodedSize{20, 15}));
  EXPECT_EQ(DecodedSize(folder / "s/x_png.jpg"), (TDecodedSize{40, 30}));
  EXPECT_FALSE(std::filesystem::exists(folder / "downsampeled"));
  EXPECT_THROW(RunConversion(host, options), EOutputFolderRefused);
}

// With a file-size limit every output fits, one that fits at no quality is
// written at quality 1 and reported with its size, and neither counts as a
// failure; made ahead on workers or not.
TEST_F(RunConversionTest, SizeLimitIsKeptOrReported) {
  WriteJpeg(folder / "small.jpg", 16, 16);
  WriteJpeg(folder / "large.jpg", 640, 480);
  WriteBmp(folder / "s/flat.bmp", 64, 48);
  TempFolder atOne;
  RecordingHost plain;
  TConversionRequest intoAtOne = request;
  intoAtOne.Quality = 1;
  intoAtOne.OutputFolder = atOne.Path();
  RunConversion(plain, intoAtOne);
  const std::string largeAtOne = ReadFileBytes(atOne / "large.jpg");
  const std::uint64_t limit = ReadFileBytes(atOne / "small.jpg").size() + 300;
  ASSERT_GT(largeAtOne.size(), limit);
  for (int jobs : {1, 2}) {
    host.overSizeLimit.clear();
    TConversionRequest options = request;
    options.Jobs = jobs;
    options.MaxFileBytes = limit;
    RunConversion(host, options);
    EXPECT_EQ(host.failures, Log{});
    EXPECT_EQ(host.overSizeLimit, Log{folder / "large.jpg: " + std::to_string(largeAtOne.size())}) << jobs << " jobs";
    EXPECT_EQ(ReadFileBytes(Output("large.jpg")), largeAtOne);
    for (const char* name : {"small.jpg", "flat.bmp"}) {
      EXPECT_LE(std::filesystem::file_size(Output(name)), limit) << name;
    }
  }
}

// The coding the request asks for reaches every output: a JPEG that streams
// and a bitmap held whole, each without a limit and bisected within one.
TEST_F(RunConversionTest, CodingChoicesReachEveryOutput) {
  WriteJpeg(folder / "streamed.jpg", 640, 480);
  WriteBmp(folder / "whole.bmp", 320, 240);
  RunConversion(host, request);
  const std::uint64_t limit = std::filesystem::file_size(Output("streamed.jpg")) / 2;
  for (std::uint64_t maxBytes : {std::uint64_t{0}, limit}) {
    TConversionRequest coded = request;
    coded.MaxFileBytes = maxBytes;
    coded.JpegCoding = {.progressive = true, .subsampling = TChromaSubsampling::cs422};
    RunConversion(host, coded);
    EXPECT_EQ(host.failures, Log{});
    for (const char* name : {"streamed.jpg", "whole.bmp"}) {
      SCOPED_TRACE(std::string(name) + (maxBytes > 0 ? " within a limit" : ""));
      // Read by the library itself: the frame says how it was coded.
      const std::string bytes = ReadFileBytes(Output(name));
      jpeg_decompress_struct info{};
      jpeg_error_mgr errors{};
      info.err = jpeg_std_error(&errors);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      jpeg_read_header(&info, TRUE);
      EXPECT_TRUE(info.progressive_mode);
      EXPECT_EQ(info.comp_info[0].h_samp_factor, 2);
      EXPECT_EQ(info.comp_info[0].v_samp_factor, 1);
      jpeg_destroy_decompress(&info);
      if (maxBytes > 0) {
        EXPECT_LE(bytes.size(), maxBytes);
      }
    }
  }
}

// A file-size limit counts the whole file: photos whose Exif takes most of
// the limit are encoded at a lower quality, never without their metadata,
// and each is the very file a run without the limit writes at that quality
// (colour profile, metadata under the policy, the source's date), the next
// quality up being over. Streamed (upright) and turned pictures alike.
TEST_F(RunConversionTest, SizeLimitCountsTheMetadataTheOutputKeeps) {
  test::JpegFixture fixture;
  fixture.width = 320;
  fixture.height = 240;
  for (int i = 0; i < 3000; ++i) fixture.iccProfile.push_back(static_cast<std::uint8_t>(i * 7));
  std::vector<std::uint8_t> comment(40000);
  for (std::size_t i = 0; i < comment.size(); ++i) comment[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const std::vector<std::uint8_t> samples = test::PhotoLikeSamples(fixture.width, fixture.height, 40);
  const std::string names[] = {"upright.jpg", "turned.jpg"};
  for (const std::string& name : names) {
    test::TiffBuilder exif(false);
    const std::uint32_t ifd0 =
        exif.Directory({exif.Short(0x0112, name == "upright.jpg" ? 1 : 6), exif.Long(0x8769, 0)});
    exif.Set32(test::TiffBuilder::ValueField(ifd0, 1), static_cast<std::uint32_t>(exif.Size()));
    exif.Directory({exif.Undefined(0x9286, comment)});  // UserComment
    std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), exif.Data().begin(), exif.Data().end());
    fixture.markers = {{JPEG_APP0 + 1, app1}};
    test::WriteBytes(folder / name, test::MakeJpeg(fixture, samples));
    // A date of its own, long before the run.
    std::filesystem::last_write_time(folder / name,
                                     std::filesystem::last_write_time(folder / name) - std::chrono::hours(24 * 400));
  }
  request.Quality = 95;
  // Every run writes into a folder of its own, outside the folder, so that
  // no run converts another's outputs. Without a limit:
  const auto unlimited = [&](int quality, TMetadataPolicy metadata, const std::string& name) {
    TempFolder into;
    RecordingHost plain;
    TConversionRequest options = request;
    options.Quality = quality;
    options.Metadata = metadata;
    options.OutputFolder = into.Path();
    RunConversion(plain, options);
    return test::ReadBytes(into / name);
  };
  // Without the metadata each would fit at quality 95; with it, it is over.
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t pixelsAt95 = 0;
  for (const std::string& name : names) {
    const std::uint64_t whole = unlimited(95, TMetadataPolicy::mpAll, name).size();
    const std::uint64_t bare = unlimited(95, TMetadataPolicy::mpNone, name).size();
    ASSERT_GT(whole, bare + comment.size()) << name;
    limit = std::min(limit, whole - bare / 2);
    pixelsAt95 = std::max(pixelsAt95, bare);
  }
  ASSERT_GT(limit, pixelsAt95);

  TempFolder limited;
  TConversionRequest options = request;
  options.Metadata = TMetadataPolicy::mpAll;
  options.MaxFileBytes = limit;
  options.OutputFolder = limited.Path();
  RunConversion(host, options);
  EXPECT_EQ(host.failures, Log{});
  EXPECT_EQ(host.overSizeLimit, Log{});
  for (const std::string& name : names) {
    const std::vector<std::uint8_t> written = test::ReadBytes(limited / name);
    EXPECT_LE(written.size(), limit) << name;
    EXPECT_NE(std::search(written.begin(), written.end(), comment.begin(), comment.end()), written.end())
        << name << " lost its Exif";
    const int quality = test::StandardTableQualityOf(written);
    ASSERT_GE(quality, 1) << name;
    ASSERT_LT(quality, 95) << name;
    EXPECT_EQ(written, unlimited(quality, TMetadataPolicy::mpAll, name)) << name << " at quality " << quality;
    EXPECT_GT(unlimited(quality + 1, TMetadataPolicy::mpAll, name).size(), limit) << name;
    EXPECT_EQ(std::filesystem::last_write_time(limited / name), std::filesystem::last_write_time(folder / name))
        << name;
  }
}

TEST_F(RunConversionTest, UnreadableFileIsCountedAndSkippedSilently) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("s/broken.jpg", "this is no JPEG");
  folder.WriteFile("s/t/broken.bmp", "BMnot a bitmap");
  WriteJpeg(folder / "s/t/u/z.jpg", 20, 20);
  RunConversion(host, request);
  EXPECT_EQ(host.log, Concat({Opening(4), {"show 4"}, Steps(0, "a.jpg"), {"file 1 broken.jpg"},
                              {"file 2 broken.bmp"}, Steps(3, "z.jpg"), {"hide"}}));
  EXPECT_EQ(host.skipped, (Log{folder / "s/broken.jpg", folder / "s/t/broken.bmp"}));
  EXPECT_FALSE(std::filesystem::exists(Output("broken.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Output("broken.bmp")));
  EXPECT_EQ(DecodedSize(Output("z.jpg")), (TDecodedSize{10, 10}));
}

TEST_F(RunConversionTest, EmptyJpegEndsTheRunKeepingEarlierOutputs) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("s/empty.jpg", "");
  WriteJpeg(folder / "s/t/after.jpg", 20, 20);
  try {
    RunConversion(host, request);
    FAIL() << "the run did not end with the error";
  } catch (const EJPEG& error) {
    EXPECT_STREQ(error.what(), "JPEG-Fehler #42 (Empty input file)");
  }
  EXPECT_EQ(host.log, Concat({Opening(3), {"show 3"}, Steps(0, "a.jpg"),
                              {"file 1 empty.jpg", "hide"}}));
  EXPECT_EQ(host.failures, (Log{folder / "s/empty.jpg" + ": JPEG-Fehler #42 (Empty input file)"}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{10, 10}));
  EXPECT_FALSE(std::filesystem::exists(Output("empty.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Output("after.jpg")));
}

TEST_F(RunConversionTest, EmptyBitmapFileIsSkippedForHavingNoPixels) {
  folder.WriteFile("empty.bmp", "");
  WriteBmp(folder / "s/b.bmp", 4, 4);
  request.TargetWidth = 100;
  request.RelativePercent = 0;
  host.skipReasons = true;
  RunConversion(host, request);
  EXPECT_EQ(host.skipped, (Log{folder / "empty.bmp: no pixels"}));
  EXPECT_EQ(DecodedSize(Output("b.bmp")), (TDecodedSize{100, 100}));
  EXPECT_FALSE(std::filesystem::exists(Output("empty.bmp")));
}

// No picture with pixels gives an empty output, however small it becomes.
TEST_F(RunConversionTest, TinyPicturesBecomeOnePixelNotEmptyFiles) {
  WriteJpeg(folder / "one.jpg", 1, 1);
  WriteJpeg(folder / "wide.jpg", 2, 1);
  WriteBmp(folder / "tall.bmp", 1, 3);
  WriteBmp(folder / "one.bmp", 1, 1);
  request.RelativePercent = 1;
  RunConversion(host, request);
  EXPECT_EQ(DecodedSize(Output("one.jpg")), (TDecodedSize{1, 1}));
  EXPECT_EQ(DecodedSize(Output("wide.jpg")), (TDecodedSize{1, 1}));
  EXPECT_EQ(DecodedSize(Output("tall.bmp")), (TDecodedSize{1, 1}));
  EXPECT_EQ(DecodedSize(Output("one.bmp")), (TDecodedSize{1, 1}));
}

TEST_F(RunConversionTest, LaterOfTwoSameNamedFilesRemains) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  folder.MakeFolder("s");
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  RunConversion(host, request);
  EXPECT_EQ(DecodedSize(Output("same.jpg")), (TDecodedSize{30, 10}));
}

TEST_F(RunConversionTest, ReplacedOutputsAreReportedWithTheFileThatReplacedThem) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  WriteJpeg(folder / "s/t/same.jpg", 20, 60);
  WriteJpeg(folder / "s/other.jpg", 20, 60);
  RunConversion(host, request);
  EXPECT_EQ(host.replaced, (Log{folder / "same.jpg by " + folder / "s/same.jpg",
                                folder / "s/same.jpg by " + folder / "s/t/same.jpg"}));
  // An output of an earlier run is no concern of this one.
  host.replaced.clear();
  std::filesystem::remove(folder / "s/same.jpg");
  std::filesystem::remove(folder / "s/t/same.jpg");
  RunConversion(host, request);
  EXPECT_EQ(host.replaced, Log{});
}

// The question says how many pictures the one output folder would lose;
// the answer that keeps the sub-folders keeps them all, for this run only.
TEST_F(RunConversionTest, QuestionCountsThePicturesLostAndKeepingTheTreeKeepsThem) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  WriteJpeg(folder / "s/t/same.jpg", 20, 60);
  WriteJpeg(folder / "s/other.jpg", 20, 60);
  host.answer = caNo;
  RunConversion(host, request);
  EXPECT_EQ(host.replacing, 2);
  EXPECT_EQ(host.log, Log{"ask Do you want to convert 4 pictures?\n\n2 pictures would be lost: they have the same "
                          "names as pictures in other sub-folders, and in the one output folder each output "
                          "replaces the one of the same name."});
  EXPECT_FALSE(OutputFolderExists());

  host.answer = caYesKeepingTree;
  const TRunRecord kept = RunConversion(host, request);
  EXPECT_EQ(kept.converted, 4);
  EXPECT_EQ(host.replaced, Log{});
  EXPECT_EQ(DecodedSize(Output("same.jpg")), (TDecodedSize{20, 20}));
  EXPECT_EQ(DecodedSize(Output("s/same.jpg")), (TDecodedSize{30, 10}));
  EXPECT_EQ(DecodedSize(Output("s/t/same.jpg")), (TDecodedSize{10, 30}));

  // With the tree kept by the request, nothing would be lost: no warning.
  std::filesystem::remove_all(folder / "downsampeled");
  request.KeepTree = true;
  host.answer = caNo;
  host.log.clear();
  RunConversion(host, request);
  EXPECT_EQ(host.replacing, 0);
  EXPECT_EQ(host.log, Opening(4));
}

// The dry run names each output as the run writes it, and the outputs
// the run replaces by the pictures it reports, with the tree kept or not.
// Unreadable and failing pictures replace nothing.
TEST_F(RunConversionTest, DryRunForeseesWhereTheRunWritesAndWhatItReplaces) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  folder.WriteFile("s/u/same.jpg", "not a picture");  // skipped
  folder.WriteFile("s/v/same.jpg", "");               // fails at decoding
  WriteJpeg(folder / "s/t/same.jpg", 20, 60);
  WriteJpeg(folder / "s/other.jpg", 20, 60);
  for (const bool keepTree : {false, true}) {
    SCOPED_TRACE(keepTree ? "tree kept" : "one folder");
    std::filesystem::remove_all(folder / "downsampeled");
    TConversionRequest options = request;
    options.KeepTree = keepTree;
    options.KeepGoing = true;
    Log foreseen;
    std::vector<std::string> outputs;
    PlanConversion(options, [&](const TPlannedPicture& picture) {
      if (picture.replaces) foreseen.push_back(*picture.replaces + " by " + picture.path);
      if (picture.readable && picture.reason.empty()) outputs.push_back(picture.outputPath);
    });
    host.replaced.clear();
    RunConversion(host, options);
    EXPECT_EQ(foreseen, host.replaced);
    EXPECT_EQ(foreseen.empty(), keepTree);
    EXPECT_EQ(outputs.size(), 4u);
    for (const std::string& output : outputs) EXPECT_TRUE(std::filesystem::exists(output)) << output;
  }
}

// A size no picture can have fails the dry run's picture with the message
// the run fails it with.
TEST_F(RunConversionTest, DryRunFailsASizeBeyondTheRasterLimitAsTheRunDoes) {
  WriteJpeg(folder / "a.jpg", 40, 30);
  request.TargetWidth = 20000;
  request.TargetHeight = 20000;
  std::vector<TPlannedPicture> planned;
  PlanConversion(request, [&](const TPlannedPicture& picture) { planned.push_back(picture); });
  EXPECT_THROW(RunConversion(host, request), EOutOfResources);
  ASSERT_EQ(planned.size(), 1u);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(folder / "a.jpg: " + planned[0].reason, host.failures[0]);
  EXPECT_FALSE(planned[0].target);
}

TEST_F(RunConversionTest, KeptTreeGivesEverySourceItsOwnOutput) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  WriteBmp(folder / "s/t/same.bmp", 20, 60);
  TConversionRequest options = request;
  options.KeepTree = true;
  for (int run = 0; run < 2; ++run) {  // the second run finds its own outputs and leaves them
    RunConversion(host, options);
    EXPECT_EQ(DecodedSize(Output("same.jpg")), (TDecodedSize{20, 20}));
    EXPECT_EQ(DecodedSize(Output("s/same.jpg")), (TDecodedSize{30, 10}));
    EXPECT_EQ(DecodedSize(Output("s/t/same.bmp")), (TDecodedSize{10, 30}));
    EXPECT_EQ(host.replaced, Log{});
    EXPECT_FALSE(std::filesystem::exists(Output("downsampeled")));
  }
}

TEST_F(RunConversionTest, KeptTreeFolderThatCannotBeMadeIsAFailureAtThatFile) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteJpeg(folder / "s/b.jpg", 40, 40);
  WriteJpeg(folder / "z.jpg", 40, 40);
  folder.WriteFile("downsampeled/s", "a file in the way");
  TConversionRequest options = request;
  options.KeepTree = true;
  options.KeepGoing = true;
  RunConversion(host, options);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].substr(0, host.failures[0].find(": ")), folder / "s/b.jpg");
  EXPECT_NE(host.failures[0].find(folder / "downsampeled/s"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Output("a.jpg")));
  EXPECT_TRUE(std::filesystem::exists(Output("z.jpg")));
}

// A run killed while it replaced an output leaves that output's hidden
// temporary file behind; the next run over the folder clears it, in every
// output folder it writes to.
TEST_F(RunConversionTest, NextRunClearsWhatAKilledRunLeftBehind) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteJpeg(folder / "s/b.jpg", 40, 40);
  const test::TOtherProcess anotherRun;
  const std::string leftover = ".a.jpg." + std::to_string(test::EndedProcessId()) + "-0.tmp";
  const std::string ofAnotherRun = ".a.jpg." + std::to_string(anotherRun.Id()) + "-0.tmp";
  for (const std::string& name : {leftover, ofAnotherRun, "s/" + leftover}) folder.WriteFile("downsampeled/" + name, "x");
  TConversionRequest keepTree = request;
  keepTree.KeepTree = true;
  RunConversion(host, keepTree);
  EXPECT_FALSE(std::filesystem::exists(Output(leftover)));
  EXPECT_FALSE(std::filesystem::exists(Output("s/" + leftover)));
  EXPECT_TRUE(std::filesystem::exists(Output(ofAnotherRun)));
  EXPECT_EQ(DecodedSize(Output("s/b.jpg")), (TDecodedSize{20, 20}));
}

// An output folder that cannot be made is refused before the question,
// the folder and the reason named, and nothing is touched; one that can be
// made, with the folders on its way for a folder given, is not. With
// nothing to convert nothing is refused.
TEST_F(RunConversionTest, OutputFolderThatCannotBeMadeIsRefusedBeforeTheQuestion) {
  WriteJpeg(folder / "a.jpg", 10, 10);
  folder.WriteFile("downsampeled", "a file in the way");
  folder.WriteFile("x", "another");
  const struct {
    std::string outputFolder;  // empty: downsampeled
    std::string refusal;       // empty: converted
  } cases[] = {
      {"", "Refusing to write into " + folder / "downsampeled/: " + folder / "downsampeled is a file, not a folder"},
      {folder / "x/y/z", "Refusing to write into " + folder / "x/y/z/: " + folder / "x is a file, not a folder"},
      {folder / "new/deeper", ""},
  };
  for (const auto& c : cases) {
    host.log.clear();
    request.OutputFolder = c.outputFolder;
    if (c.refusal.empty()) {
      RunConversion(host, request);
      EXPECT_EQ(DecodedSize(c.outputFolder + "/a.jpg"), (TDecodedSize{5, 5}));
      continue;
    }
    try {
      RunConversion(host, request);
      ADD_FAILURE() << c.refusal << ": not refused";
    } catch (const EOutputFolderRefused& error) {
      EXPECT_EQ(std::string(error.what()), c.refusal);
    }
    EXPECT_EQ(host.log, Log{}) << "nothing asked";
  }
  EXPECT_EQ(ReadFileBytes(folder / "downsampeled"), "a file in the way");
  EXPECT_EQ(ReadFileBytes(folder / "x"), "another");

  std::filesystem::remove(folder / "a.jpg");
  std::filesystem::remove_all(folder / "new");
  host.log.clear();
  request.OutputFolder.clear();
  RunConversion(host, request);
  EXPECT_EQ(host.log, Opening(0));
}

// A change made while the run goes on is for the next run: every picture
// of this one is made with the values read at its start.
TEST_F(RunConversionTest, SettingsAreReadOnceAtTheStart) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteBmp(folder / "s/b.bmp", 40, 40);
  WriteJpeg(folder / "s/t/c.jpg", 40, 40);
  host.onFile = [this](int) {
    request.RelativePercent /= 2;
    request.Folder = "/nowhere";
  };
  request.RelativePercent = 100;
  for (int jobs : {1, 3}) {
    host.log.clear();
    request.Jobs = jobs;
    RunConversion(host, request);
    for (const char* name : {"a.jpg", "b.bmp", "c.jpg"}) {
      EXPECT_EQ(DecodedSize(Output(name)), (TDecodedSize{40, 40})) << name << ", " << jobs << " jobs";
    }
    request.RelativePercent = 100;
    request.Folder = folder.Path();
  }
}

// --- what the outputs carry ---------------------------------------------------

const std::string kTestData = QUORVEL_TEST_DATA_DIR;

// Eight files of one picture (48 x 32), each stored by a lossless turn or
// mirror with the Exif orientation that undoes it: upright, all eight are the
// same pixels, so they give the same output bytes.
TEST_F(RunConversionTest, PicturesStoredTurnedComeOutUpright) {
  for (int tag = 1; tag <= 8; ++tag) {
    const std::string name = "tag" + std::to_string(tag) + ".jpg";
    std::filesystem::copy_file(kTestData + "/orientation/" + name, folder / name);
  }
  request.RelativePercent = 100;
  // Without metadata, whose byte order follows each source's: the same bytes.
  request.Metadata = TMetadataPolicy::mpNone;
  RunConversion(host, request);
  const std::string upright = ReadFileBytes(Output("tag1.jpg"));
  for (int tag = 1; tag <= 8; ++tag) {
    const std::string name = "tag" + std::to_string(tag) + ".jpg";
    EXPECT_EQ(DecodedSize(Output(name)), (TDecodedSize{48, 32})) << name;
    EXPECT_EQ(ReadFileBytes(Output(name)), upright) << name;
  }

  // The size rules apply to the upright picture: 24 wide as people see it.
  request.TargetWidth = 24;
  RunConversion(host, request);
  for (const char* name : {"tag1.jpg", "tag6.jpg", "tag8.jpg"}) {
    EXPECT_EQ(DecodedSize(Output(name)), (TDecodedSize{24, 16})) << name;
  }

  // Without turning, the stored pixels are converted as they are.
  request.Rotate = false;
  request.TargetWidth = 0;
  RunConversion(host, request);
  EXPECT_EQ(DecodedSize(Output("tag6.jpg")), (TDecodedSize{32, 48}));
  EXPECT_EQ(ReadFileBytes(Output("tag1.jpg")), upright);
}

// The colour profile of a source, one APP2 chunk or several, reaches its
// output unchanged; a source without one gives an output without one.
TEST_F(RunConversionTest, ColourProfilesAreCarriedOver) {
  std::vector<std::uint8_t> small(3000), large(150000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint8_t>(i * 13);
  const auto writeWithProfile = [&](const std::string& name, const std::vector<std::uint8_t>& profile) {
    TJPEGWriter writer;
    writer.SetSourceBitmap(test::GradientBitmap(60, 40), profile);
    writer.WriteJpegFile(folder / name);
  };
  writeWithProfile("small.jpg", small);
  writeWithProfile("large.jpg", large);
  writeWithProfile("none.jpg", {});
  std::filesystem::copy_file(kTestData + "/bmp/v5-rgb24-srgb-profile.bmp", folder / "v5.bmp");
  RunConversion(host, request);
  const auto profileOf = [](const std::string& path) {
    TJPEGReader reader;
    reader.ReadJpegFile(path);
    return reader.IccProfile();
  };
  EXPECT_EQ(profileOf(Output("small.jpg")), small);
  EXPECT_EQ(profileOf(Output("large.jpg")), large);
  EXPECT_TRUE(profileOf(Output("none.jpg")).empty());
  std::vector<std::uint8_t> bmpProfile;
  Bitmap ignored;
  ReadBitmapFile(folder / "v5.bmp", ignored, bmpProfile);
  ASSERT_FALSE(bmpProfile.empty());
  EXPECT_EQ(profileOf(Output("v5.bmp")), bmpProfile);
}

// --- metadata and file dates ----------------------------------------------------

// When the file at path was last modified, in nanoseconds since 1970 (as
// finely as the file system keeps it), read by the standard library.
std::int64_t ModifiedOf(const std::string& path) {
  using namespace std::chrono;
  const auto time = file_clock::to_sys(std::filesystem::last_write_time(path));
  return duration_cast<nanoseconds>(time.time_since_epoch()).count();
}

// Every output, JPEG or bitmap, one job or two, gets its source's
// modification time, as finely as the file system keeps it (to the
// nanosecond here); without keepDates, the time of writing.
TEST_F(RunConversionTest, OutputsGetTheirSourcesModificationTimes) {
  using namespace std::chrono;
  WriteJpeg(folder / "a.jpg", 60, 40);
  WriteBmp(folder / "b.bmp", 30, 20);
  const std::string names[2] = {"a.jpg", "b.bmp"};
  const std::int64_t taken[2] = {1561392896'123456789, 1262304000'999999999};
  std::int64_t sources[2];
  for (int i = 0; i < 2; ++i) {
    const sys_time<nanoseconds> time{nanoseconds(taken[i])};
    std::filesystem::last_write_time(folder / names[i], file_clock::from_sys(time));
    sources[i] = ModifiedOf(folder / names[i]);
    // The file system keeps at least the seconds.
    ASSERT_EQ(sources[i] / 1'000'000'000, taken[i] / 1'000'000'000) << names[i];
  }
  for (const int jobs : {1, 2}) {
    TConversionRequest options = request;
    options.Jobs = jobs;
    RunConversion(host, options);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ModifiedOf(Output(names[i])), sources[i]) << jobs << " jobs, " << names[i];
  }
  TConversionRequest now = request;
  now.KeepDates = false;
  const std::int64_t before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  RunConversion(host, now);
  for (const std::string& name : names) EXPECT_GE(ModifiedOf(Output(name)) / 1'000'000'000, before) << name;
}

// A source whose Exif cannot be read converts as any other, without its
// metadata, and the host hears which file and why; the next file keeps its
// metadata.
TEST_F(RunConversionTest, SourceWithUnreadableExifConvertsWithAWarning) {
  const std::vector<std::uint8_t> looping = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                             1,   0,   0x0F, 1, 2, 0, 4, 0, 0, 0, 'Q', 'r', 'v', 0,
                                             8,   0,   0,   0};  // IFD0 names itself as the next
  const std::vector<std::uint8_t> fine = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                          1,   0,   0x0F, 1, 2, 0, 4, 0, 0, 0, 'Q', 'r', 'v', 0,
                                          0,   0,   0,   0};
  for (const auto& [name, exif] : {std::pair{"a.jpg", looping}, std::pair{"b.jpg", fine}}) {
    test::JpegFixture fixture;
    fixture.markers = {{0xE1, exif}};
    test::WriteBytes(folder / name, test::MakeJpeg(fixture, std::vector<std::uint8_t>(16 * 16 * 3, 90)));
  }
  RunConversion(host, request);
  EXPECT_EQ(host.warnings,
            Log{folder / "a.jpg" + ": its Exif data cannot be read; the output carries none of its metadata"});
  EXPECT_TRUE(host.failures.empty());
  TJPEGReader reader;
  reader.ReadJpegFile(Output("a.jpg"));
  EXPECT_TRUE(reader.Metadata().exif.empty());
  reader.ReadJpegFile(Output("b.jpg"));
  EXPECT_FALSE(reader.Metadata().exif.empty());
}

// The run's record holds what became of every file as its events told it:
// the reports of both programs are made from it.
TEST_F(RunConversionTest, RecordHoldsWhatBecameOfEveryFile) {
  const std::vector<std::uint8_t> looping = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                             1,   0,   0x0F, 1, 2, 0, 4, 0, 0, 0, 'Q', 'r', 'v', 0,
                                             8,   0,   0,   0};  // IFD0 names itself as the next
  test::JpegFixture fixture;
  fixture.markers = {{0xE1, looping}};
  WriteJpeg(folder / "a.jpg", 40, 40);
  folder.WriteFile("broken.jpg", "this is no JPEG");
  test::WriteBytes(folder / "meta.jpg", test::MakeJpeg(fixture, std::vector<std::uint8_t>(16 * 16 * 3, 90)));
  folder.WriteFile("anim.gif", "GIF89a");
  WriteJpeg(folder / "s/a.jpg", 30, 30);
  folder.WriteFile("s/empty.jpg", "");
  request.KeepGoing = true;
  request.MaxFileBytes = 1;  // no output fits
  const TRunRecord record = RunConversion(host, request);
  EXPECT_EQ(record.folder, folder.Path());
  EXPECT_EQ(record.outputFolder, Output(""));
  EXPECT_TRUE(record.confirmed);
  EXPECT_EQ(record.total, 5);
  EXPECT_EQ(record.converted, 3);
  EXPECT_EQ(record.Done(), 5);
  EXPECT_FALSE(record.stopped);
  EXPECT_EQ(record.outputFolderFailure, "");
  ASSERT_EQ(record.skipped.size(), 1u);
  EXPECT_EQ(record.skipped[0].path, folder / "broken.jpg");
  ASSERT_EQ(record.failed.size(), 1u);
  EXPECT_EQ(record.failed[0].path + ": " + record.failed[0].message,
            folder / "s/empty.jpg: JPEG-Fehler #42 (Empty input file)");
  ASSERT_EQ(record.replaced.size(), 1u);
  EXPECT_EQ(record.replaced[0].earlierPath + " by " + record.replaced[0].path,
            folder / "a.jpg by " + folder / "s/a.jpg");
  ASSERT_EQ(record.lostMetadata.size(), 1u);
  EXPECT_EQ(record.lostMetadata[0].path, folder / "meta.jpg");
  ASSERT_EQ(record.overSizeLimit.size(), 3u);
  EXPECT_EQ(record.overSizeLimit[2].bytes, std::filesystem::file_size(Output("a.jpg")));
  EXPECT_EQ(record.notRead, (std::vector<TExtensionCount>{{".gif", 1, {folder / "anim.gif"}}}));

  // Answered No: nothing but the walk's findings.
  host.answer = caNo;
  const TRunRecord declined = RunConversion(host, request);
  EXPECT_FALSE(declined.confirmed);
  EXPECT_EQ(declined.total, 0);
  EXPECT_EQ(declined.converted, 0);
  EXPECT_EQ(declined.notRead, record.notRead);
}

// --- the parallel run --------------------------------------------------------

// Every file of the output folder with its bytes.
std::map<std::string, std::string> OutputFiles(const std::string& outputFolder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(outputFolder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(outputFolder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

// A folder with pictures of several sizes (some large enough for fast
// decoding to scale, some below the threshold), JPEG and bitmap files,
// sub-folders, two files of the same name, files that cannot be loaded, one
// that is no picture and an empty JPEG file, which fails at decoding.
void MakeMixedFolder(const TempFolder& folder) {
  WriteJpeg(folder / "a.jpg", 401, 263);
  WriteBmp(folder / "b.bmp", 97, 61);
  WriteJpeg(folder / "same.jpg", 64, 48);
  folder.WriteFile("broken.jpg", "this is no JPEG");
  folder.WriteFile("notes.txt", "not listed");
  WriteJpeg(folder / "s/c.JPEG", 30, 30);
  WriteJpeg(folder / "s/same.jpg", 333, 500);
  folder.WriteFile("s/broken.bmp", "BMnot a bitmap");
  WriteBmp(folder / "s/t/d.BMP", 250, 120);
  WriteJpeg(folder / "s/t/e.img", 1023, 767);
  WriteJpeg(folder / "s/t/f.jpg", 17, 9);
  folder.WriteFile("s/t/empty.jpg", "");
}

struct RunCase {
  const char* name;
  bool fast;
  int quality, percent, width, height, threshold;
};
const RunCase kRunCases[] = {
    //                                 Q   P   Wt   Ht  T
    {"Percent", false,                 85, 37, 0,   0,  0},
    {"WidthAboveThreshold", false,     70, 0,  120, 0,  40},
    {"FastPercent", true,              85, 20, 0,   0,  0},
    {"FastBothSides", true,            90, 0,  50,  60, 0},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ParallelRun : public ::testing::TestWithParam<RunCase> {};

// Same bytes, same calls in the same order, the same files skipped, failed
// and replaced, whatever the number of jobs.
TEST_P(ParallelRun, WritesWhatTheSequentialRunWrites) {
  TempFolder folder;
  MakeMixedFolder(folder);
  const RunCase& c = GetParam();
  const std::string outputFolder = folder / "downsampeled";
  const auto options = [&](int jobs) {
    TConversionRequest options;
    options.Folder = folder.Path();
    options.Quality = c.quality;
    options.RelativePercent = c.percent;
    options.TargetWidth = c.width;
    options.TargetHeight = c.height;
    options.SizeThreshold = c.threshold;
    options.FastDecode = c.fast;
    options.Jobs = jobs;
    options.KeepGoing = true;
    return options;
  };

  RecordingHost sequential;
  RunConversion(sequential, options(1));
  const auto expected = OutputFiles(outputFolder);
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(sequential.skipped, (Log{folder / "broken.jpg", folder / "s/broken.bmp"}));
  EXPECT_EQ(sequential.failures, (Log{folder / "s/t/empty.jpg: JPEG-Fehler #42 (Empty input file)"}));
  EXPECT_EQ(sequential.replaced, (Log{folder / "same.jpg by " + folder / "s/same.jpg"}));

  for (int jobs : {2, 3, 8}) {
    std::filesystem::remove_all(outputFolder);
    RecordingHost parallel;
    RunConversion(parallel, options(jobs));
    EXPECT_EQ(parallel.log, sequential.log) << jobs << " jobs";
    EXPECT_EQ(parallel.skipped, sequential.skipped) << jobs << " jobs";
    EXPECT_EQ(parallel.failures, sequential.failures) << jobs << " jobs";
    EXPECT_EQ(parallel.replaced, sequential.replaced) << jobs << " jobs";
    EXPECT_TRUE(OutputFiles(outputFolder) == expected) << jobs << " jobs wrote other bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ParallelRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ParallelRunJobs : public RunConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ParallelRunJobs, FailingFileKeepsTheOutputsBeforeItAndWritesNoneAfter) {
  WriteJpeg(folder / "a.jpg", 300, 200);
  WriteJpeg(folder / "s/b.jpg", 20, 20);
  folder.WriteFile("s/t/empty.jpg", "");
  // Small files after it, which the workers have made long before the
  // empty file's turn.
  for (const char* name : {"s/t/u/c.jpg", "s/t/u/d.jpg", "s/t/u/e.jpg", "s/t/u/f.jpg"}) {
    WriteJpeg(folder / name, 8, 8);
  }
  request.Jobs = GetParam();
  EXPECT_THROW(RunConversion(host, request), EJPEG);
  EXPECT_EQ(host.log, Concat({Opening(7), {"show 7"}, Steps(0, "a.jpg"), Steps(1, "b.jpg"),
                              {"file 2 empty.jpg", "hide"}}));
  EXPECT_EQ(host.failures, (Log{folder / "s/t/empty.jpg" + ": JPEG-Fehler #42 (Empty input file)"}));
  const auto written = OutputFiles(folder / "downsampeled");
  EXPECT_EQ(written.size(), 2u);
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{150, 100}));
  EXPECT_EQ(DecodedSize(Output("b.jpg")), (TDecodedSize{10, 10}));
}

// A stop asked for between two files ends the run there: the outputs
// before stay, complete, and nothing of the files after it is written, also
// of those the workers have made ahead.
TEST_P(ParallelRunJobs, StopBetweenFilesKeepsTheOutputsBeforeAndWritesNoneAfter) {
  const char* names[] = {"a.jpg", "s/b.bmp", "s/t/c.jpg", "s/t/u/d.jpg", "s/t/u/v/e.jpg", "s/t/u/v/w/f.jpg"};
  for (const char* name : names) {
    if (std::string(name).ends_with(".bmp")) {
      WriteBmp(folder / name, 60, 40);
    } else {
      WriteJpeg(folder / name, 60, 40);
    }
  }
  // Asked before file 2's turn, once file 1 is written; the questions that
  // come while the run waits for file 1 (after every few tens of
  // milliseconds its workers take) are answered No.
  host.stopAt = [this](int lastReported) { return lastReported == 1 && std::filesystem::exists(Output("b.bmp")); };
  request.Jobs = GetParam();
  RunConversion(host, request);
  EXPECT_EQ(host.log, Concat({Opening(6), {"show 6"}, Steps(0, "a.jpg"), Steps(1, "b.bmp"),
                              {"stopped after 2", "hide"}}));
  const auto written = OutputFiles(folder / "downsampeled");
  ASSERT_EQ(written.size(), 2u) << "no other output, no temporary file";
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{30, 20}));
  EXPECT_EQ(DecodedSize(Output("b.bmp")), (TDecodedSize{30, 20}));
}

// A stop asked for while the run waits for a file its workers are still
// making ends the run without that file's output. The run asks only after
// it has waited a while (tens of milliseconds), and a machine may make the
// file sooner: then the question comes before the next file's turn, with
// the file written, and is answered No. Such a run says nothing here; it is
// made again with the file enlarged further, until the question comes
// while the file is being made.
TEST_F(RunConversionTest, StopWhileAFileIsBeingMadeWritesNothingOfIt) {
  WriteJpeg(folder / "large.jpg", 400, 300);
  WriteJpeg(folder / "s/b.jpg", 20, 20);
  request.RelativePercent = 0;
  bool askedWhileMaking = false;
  host.stopAt = [&](int lastReported) {
    const bool whileMaking = lastReported == 0 && !std::filesystem::exists(Output("large.jpg"));
    askedWhileMaking = askedWhileMaking || whileMaking;
    return whileMaking;
  };
  // With one job each file is made at its turn: there is no waiting.
  for (int jobs : {2, 4}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    askedWhileMaking = false;
    for (int attempt = 0; attempt < 6 && !askedWhileMaking; ++attempt) {
      std::filesystem::remove_all(folder / "downsampeled");
      host.log.clear();
      // 4000 x 3000 pixels, then twice and four times that width.
      request.TargetWidth = 4000 << std::min(attempt, 2);
      request.Jobs = jobs;
      RunConversion(host, request);
    }
    ASSERT_TRUE(askedWhileMaking) << "the run never asked while it waited for the file";
    EXPECT_EQ(host.log, Concat({Opening(2), {"show 2"}, Steps(0, "large.jpg"), {"stopped after 0", "hide"}}));
    EXPECT_TRUE(OutputFiles(folder / "downsampeled").empty()) << "no output, no temporary file";
  }
}

// Keeping going, every failure is reported at its file and the run writes
// every other output, the same bytes in the same order for any number of
// jobs.
TEST_P(ParallelRunJobs, KeepingGoingReportsEachFailureAndConvertsTheRest) {
  TempFolder folder;
  WriteJpeg(folder / "a.jpg", 41, 23);
  folder.WriteFile("s/empty.jpg", "");
  WriteJpeg(folder / "s/locked.jpg", 30, 30);
  WriteBmp(folder / "s/t/d.bmp", 25, 12);
  folder.WriteFile("downsampeled/locked.jpg", "kept");
  std::filesystem::permissions(folder / "downsampeled/locked.jpg", std::filesystem::perms::owner_read);
  RecordingHost host;
  TConversionRequest options;
  options.Folder = folder.Path();
  options.Quality = 80;
  options.RelativePercent = 50;
  options.Jobs = GetParam();
  options.KeepGoing = true;
  RunConversion(host, options);
  EXPECT_EQ(host.failures,
            (Log{folder / "s/empty.jpg: JPEG-Fehler #42 (Empty input file)",
                 folder / "s/locked.jpg: Datei \"" + folder / "downsampeled/locked.jpg" +
                     "\" kann nicht erstellt werden. " + SystemErrorText(EACCES)}));
  EXPECT_EQ(host.log.back(), "hide");
  EXPECT_EQ(ReadFileBytes(folder / "downsampeled/locked.jpg"), "kept");
  EXPECT_EQ(DecodedSize(folder / "downsampeled/a.jpg"), (TDecodedSize{20, 12}));
  EXPECT_EQ(DecodedSize(folder / "downsampeled/d.bmp"), (TDecodedSize{12, 6}));
  EXPECT_FALSE(std::filesystem::exists(folder / "downsampeled/empty.jpg"));
}

// More failing files than two workers have files in flight (4 each, and
// one): each failure gives its place back, or the run would wait for ever
// for a file no worker could start. A run still going after a minute is
// stopped, so that the fault fails here instead of hanging.
TEST_F(RunConversionTest, KeepingGoingPastMoreFailuresThanFilesInFlight) {
  constexpr int kFailing = 12;
  WriteJpeg(folder / "a.jpg", 40, 30);
  Log failures;
  for (int i = 0; i < kFailing; ++i) {
    const std::string name = "s/empty" + std::to_string(i) + ".jpg";
    folder.WriteFile(name, "");
    failures.push_back(folder / name + ": JPEG-Fehler #42 (Empty input file)");
  }
  WriteJpeg(folder / "s/t/z.jpg", 20, 10);
  const auto started = std::chrono::steady_clock::now();
  host.stopAt = [&](int) { return std::chrono::steady_clock::now() - started > std::chrono::minutes(1); };
  request.Jobs = 2;
  request.KeepGoing = true;
  RunConversion(host, request);
  for (const std::string& entry : host.log) EXPECT_FALSE(entry.starts_with("stopped")) << "the run hung: " << entry;
  EXPECT_EQ(host.log.back(), "hide");
  std::sort(host.failures.begin(), host.failures.end());
  std::sort(failures.begin(), failures.end());
  EXPECT_EQ(host.failures, failures);
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{20, 15}));
  EXPECT_EQ(DecodedSize(Output("z.jpg")), (TDecodedSize{10, 5}));
  EXPECT_EQ(OutputFiles(folder / "downsampeled").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ParallelRunJobs, ::testing::Values(1, 2, 4));

TEST(FastDecoding, GivesTheSameSizesAndOtherPixels) {
  TempFolder folder;
  WriteJpeg(folder / "a.jpg", 800, 600);
  RecordingHost host;
  TConversionRequest request;
  request.Folder = folder.Path();
  request.Quality = 85;
  request.RelativePercent = 20;
  request.Jobs = 1;
  RunConversion(host, request);
  const std::string exact = ReadFileBytes(folder / "downsampeled/a.jpg");
  request.FastDecode = true;
  RunConversion(host, request);
  EXPECT_EQ(DecodedSize(folder / "downsampeled/a.jpg"), (TDecodedSize{160, 120}));
  EXPECT_NE(ReadFileBytes(folder / "downsampeled/a.jpg"), exact);
}

TEST(ConversionText, NamesTheCountAndTheOutputFolder) {
  EXPECT_EQ(ConfirmationText(1), "Do you want to convert 1 pictures?");
  EXPECT_EQ(ConfirmationText(2, 1), "Do you want to convert 2 pictures?\n\n1 picture would be lost: it has the same "
                                    "name as a picture in another sub-folder, and in the one output folder each "
                                    "output replaces the one of the same name.");
  EXPECT_EQ(OutputFolderOf(Native("/photos")), Native("/photos/downsampeled/"));
  EXPECT_EQ(OutputFolderOf(Native("/")), Native("//downsampeled/"));
}

}  // namespace
}  // namespace quorvel
