#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "resample/errors.h"
#include "support/pictures.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using quorvel::testing::DecodedSize;
using quorvel::testing::ReadFileBytes;
using quorvel::testing::TDecodedSize;
using quorvel::testing::TempFolder;
using quorvel::testing::WriteBmp;
using quorvel::testing::WriteJpeg;
using Log = std::vector<std::string>;

// Records every call of the run in order and answers from its fields.
class RecordingHost : public TConversionHost {
 public:
  TConversionSettings settings;
  bool answer = true;
  // Called before each ReadSettings after the first, to change the values
  // the way a user does between files.
  std::function<void(TConversionSettings&)> changeSettings;
  Log log;
  Log skipped;
  Log failures;
  Log folderFailures;

  TConversionSettings ReadSettings() override {
    if (readCount_++ > 0 && changeSettings) changeSettings(settings);
    log.push_back("settings");
    return settings;
  }
  bool AskConfirmation(const std::string& question) override {
    log.push_back("ask " + question);
    return answer;
  }
  void ShowProgress(int total) override { log.push_back("show " + std::to_string(total)); }
  void ReportFile(int index, const std::string& fileName) override {
    log.push_back("file " + std::to_string(index) + " " + fileName);
  }
  void HideProgress() override { log.push_back("hide"); }
  void ProcessPendingMessages() override { log.push_back("messages"); }
  void ReportSkipped(int, const std::string& path, const std::string&) override {
    skipped.push_back(path);
  }
  void ReportFailure(int, const std::string& path, const std::string& message) override {
    failures.push_back(path + ": " + message);
  }
  void ReportOutputFolderFailed(const std::string& outputFolder, const std::string&) override {
    folderFailures.push_back(outputFolder);
  }

 private:
  int readCount_ = 0;
};

// The calls for one JPEG file and for one bitmap file.
Log JpegSteps(int index, const std::string& name) {
  return {"file " + std::to_string(index) + " " + name, "messages", "settings", "messages"};
}
Log BitmapSteps(int index, const std::string& name) {
  return {"file " + std::to_string(index) + " " + name, "settings"};
}
Log Opening(int count) {
  return {"settings", "messages", "ask Do you want to convert " + std::to_string(count) + " pictures?"};
}
Log Concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class RunConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.settings.Folder = folder.Path();
    host.settings.Quality = 90;
    host.settings.RelativePercent = 50;
  }
  std::string Output(const std::string& name) const { return folder / ("downsampeled/" + name); }
  bool OutputFolderExists() const { return std::filesystem::exists(folder / "downsampeled"); }

  TempFolder folder;
  RecordingHost host;
};

TEST_F(RunConversionTest, NoPictureAsksAboutZeroAndDoesNothingElse) {
  folder.WriteFile("notes.txt", "x");
  for (bool answer : {true, false}) {
    host.answer = answer;
    host.log.clear();
    RunConversion(host);
    EXPECT_EQ(host.log, Opening(0));
    EXPECT_FALSE(OutputFolderExists());
  }
}

TEST_F(RunConversionTest, OnePictureRunsTheWholeSequence) {
  WriteJpeg(folder / "a.jpg", 101, 67);
  RunConversion(host);
  EXPECT_EQ(host.log, Concat({Opening(1), {"show 1"}, JpegSteps(0, "a.jpg"), {"hide"}}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{50, 34}));
  EXPECT_TRUE(host.skipped.empty());
}

TEST_F(RunConversionTest, ThreePicturesInWalkOrderWithBitmapsAndMixedCase) {
  WriteJpeg(folder / "a.JPEG", 40, 20);
  folder.MakeFolder("s/t");
  WriteBmp(folder / "s/photo.BMP", 30, 10);
  WriteJpeg(folder / "s/t/c.Img", 20, 40);
  RunConversion(host);
  EXPECT_EQ(host.log, Concat({Opening(3), {"show 3"}, JpegSteps(0, "a.JPEG"), BitmapSteps(1, "photo.BMP"),
                              JpegSteps(2, "c.Img"), {"hide"}}));
  // Every output keeps its source's name and holds JPEG data.
  EXPECT_EQ(DecodedSize(Output("a.JPEG")), (TDecodedSize{20, 10}));
  EXPECT_EQ(DecodedSize(Output("photo.BMP")), (TDecodedSize{15, 5}));
  EXPECT_EQ(DecodedSize(Output("c.Img")), (TDecodedSize{10, 20}));
}

TEST_F(RunConversionTest, AnsweringNoCreatesAndConvertsNothing) {
  WriteJpeg(folder / "a.jpg", 10, 10);
  host.answer = false;
  RunConversion(host);
  EXPECT_EQ(host.log, Opening(1));
  EXPECT_FALSE(OutputFolderExists());
}

TEST_F(RunConversionTest, ExistingOutputIsReplacedAndItsPicturesAreNotInputs) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  folder.MakeFolder("downsampeled");
  folder.WriteFile("downsampeled/a.jpg", "old");
  WriteJpeg(Output("earlier.jpg"), 8, 8);
  WriteJpeg(Output("kept/older.jpg"), 8, 8);
  RunConversion(host);
  EXPECT_EQ(host.log, Concat({Opening(1), {"show 1"}, JpegSteps(0, "a.jpg"), {"hide"}}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{20, 20}));
  EXPECT_EQ(DecodedSize(Output("earlier.jpg")), (TDecodedSize{8, 8}));  // not shrunk again
  EXPECT_FALSE(std::filesystem::exists(Output("older.jpg")));

  // Reached through a link, the output folder is still the output folder.
  ASSERT_EQ(symlink((folder / "downsampeled").c_str(), (folder / "link").c_str()), 0);
  host.log.clear();
  RunConversion(host);
  EXPECT_EQ(host.log[2], "ask Do you want to convert 1 pictures?");
  EXPECT_EQ(DecodedSize(Output("earlier.jpg")), (TDecodedSize{8, 8}));
}

TEST_F(RunConversionTest, OutputFolderLinkedToTheFolderItselfConvertsNothing) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  WriteJpeg(folder / "s/a.jpg", 20, 20);
  ASSERT_EQ(symlink(".", (folder / "downsampeled").c_str()), 0);
  RunConversion(host);
  EXPECT_EQ(host.log, Opening(0));
  EXPECT_EQ(DecodedSize(folder / "a.jpg"), (TDecodedSize{40, 40}));
}

TEST_F(RunConversionTest, UnreadableFileIsCountedAndSkippedSilently) {
  WriteJpeg(folder / "a.jpg", 20, 20);
  folder.WriteFile("s/broken.jpg", "this is no JPEG");
  folder.WriteFile("s/t/broken.bmp", "BMnot a bitmap");
  WriteJpeg(folder / "s/t/u/z.jpg", 20, 20);
  RunConversion(host);
  EXPECT_EQ(host.log, Concat({Opening(4), {"show 4"}, JpegSteps(0, "a.jpg"), {"file 1 broken.jpg"},
                              {"file 2 broken.bmp"}, JpegSteps(3, "z.jpg"), {"hide"}}));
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
    RunConversion(host);
    FAIL() << "the run did not end with the error";
  } catch (const EJPEG& error) {
    EXPECT_STREQ(error.what(), "JPEG-Fehler #42");
  }
  EXPECT_EQ(host.log, Concat({Opening(3), {"show 3"}, JpegSteps(0, "a.jpg"),
                              {"file 1 empty.jpg", "messages", "hide"}}));
  EXPECT_EQ(host.failures, (Log{folder / "s/empty.jpg" + ": JPEG-Fehler #42"}));
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{10, 10}));
  EXPECT_FALSE(std::filesystem::exists(Output("empty.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Output("after.jpg")));
}

TEST_F(RunConversionTest, EmptyBitmapFileEndsTheRunWithDivisionByZero) {
  folder.WriteFile("empty.bmp", "");
  host.settings.TargetWidth = 100;
  host.settings.RelativePercent = 0;
  EXPECT_THROW(RunConversion(host), EZeroDivide);
  EXPECT_EQ(host.log.back(), "hide");
}

TEST_F(RunConversionTest, LaterOfTwoSameNamedFilesRemains) {
  WriteJpeg(folder / "same.jpg", 40, 40);
  folder.MakeFolder("s");
  WriteJpeg(folder / "s/same.jpg", 60, 20);
  RunConversion(host);
  EXPECT_EQ(DecodedSize(Output("same.jpg")), (TDecodedSize{30, 10}));
}

TEST_F(RunConversionTest, OutputFolderThatCannotBeCreatedEndsQuietly) {
  WriteJpeg(folder / "a.jpg", 10, 10);
  folder.WriteFile("downsampeled", "a file in the way");
  RunConversion(host);
  EXPECT_EQ(host.log, Opening(1));
  EXPECT_EQ(host.folderFailures, (Log{folder / "downsampeled/"}));
  EXPECT_EQ(ReadFileBytes(folder / "downsampeled"), "a file in the way");
}

TEST_F(RunConversionTest, SettingsAreReadAnewForEveryFile) {
  WriteJpeg(folder / "a.jpg", 40, 40);
  folder.MakeFolder("s");
  WriteBmp(folder / "s/b.bmp", 40, 40);
  folder.MakeFolder("s/t");
  WriteJpeg(folder / "s/t/c.jpg", 40, 40);
  // The folder changes too, but the run keeps the one it started with.
  host.changeSettings = [](TConversionSettings& s) {
    s.RelativePercent /= 2;
    s.Folder = "/nowhere";
  };
  host.settings.RelativePercent = 100;
  RunConversion(host);
  EXPECT_EQ(DecodedSize(Output("a.jpg")), (TDecodedSize{20, 20}));
  EXPECT_EQ(DecodedSize(Output("b.bmp")), (TDecodedSize{10, 10}));
  EXPECT_EQ(DecodedSize(Output("c.jpg")), (TDecodedSize{5, 5}));
}

TEST(ConversionText, NamesTheCountAndTheOutputFolder) {
  EXPECT_EQ(ConfirmationText(1), "Do you want to convert 1 pictures?");
  EXPECT_EQ(OutputFolderOf("/photos"), "/photos/downsampeled/");
  EXPECT_EQ(OutputFolderOf("/"), "//downsampeled/");
}

}  // namespace
}  // namespace quorvel
