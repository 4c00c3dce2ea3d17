#include "convert/picture_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_formats.h"
#include "support/picture_files.h"
#include "support/reader_pixels.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using quorvel::test::TempFolder;

// Says yes and keeps where the outputs went.
class YesHost : public TConversionHost {
 public:
  TConfirmationAnswer AskConfirmation(const TConfirmation&) override { return caYes; }
  bool StopRequested() override { return false; }
  void Report(const TRunEvent& event) override {
    if (const auto* written = std::get_if<TReportWritten>(&event)) outputs.push_back(written->outputPath);
  }
  std::vector<std::string> outputs;
};

// Each reader's way (rows streamed, a raster held whole, turned upright, a
// background behind transparency), checked against the pixels another
// decoder gave for the fixture (its .expected.ppm, as stored, before any
// turn).
struct PreviewCase {
  const char* name;
  const char* fixture;  // below tests/data, with NAME.expected.ppm beside it
  bool turnedBy6;       // its Exif orientation 6: shown turned a quarter clockwise
};
const PreviewCase kPreviewCases[] = {
    {"PngTurnedUpright", "png/exif-orientation6", true},
    {"PngOnItsBackground", "png/half-transparent", false},
    {"TiffInCmyk", "tiff/cmyk8", false},
    {"WebpLossy", "webp/lossy", false},
    {"Heic", "heif/heic", false},
};

void PrintTo(const PreviewCase& row, std::ostream* out) { *out << row.name; }

class PreviewMaker : public testing::TestWithParam<PreviewCase> {};

// The original as another decoder shows it, and exactly the bytes a run
// with the same request writes for the file.
TEST_P(PreviewMaker, ShowsTheOriginalAndMakesTheRunsBytes) {
  const PreviewCase& row = GetParam();
  const std::string stem = std::string(QUORVEL_TEST_DATA_DIR "/") + row.fixture;
  TempFolder folder;
  std::string source;
  for (const char* candidate : {".png", ".tif", ".webp", ".heic"}) {
    if (std::filesystem::exists(stem + candidate)) source = stem + candidate;
  }
  ASSERT_FALSE(source.empty());
  const TPictureFormat* format = PictureFormatOf(source);
  ASSERT_NE(format, nullptr);
  if (!IsRead(*format)) GTEST_SKIP() << "this build reads no " << format->name;
  const std::string copy = folder / ("in/picture" + std::filesystem::path(source).extension().string());
  test::CopyFile(source, copy);
  TempFolder scratch;
  TPreviewMaker maker(scratch.Path());

  const TPreviewSource shown = maker.Source(copy, TRgbColour{});
  ASSERT_EQ(shown.error, "");
  EXPECT_EQ(shown.fileBytes, std::filesystem::file_size(copy));
  const test::TBgrPicture stored = test::ReadPpm(stem + ".expected.ppm");
  test::TBgrPicture upright = stored;
  if (row.turnedBy6) {
    // Shown (x, y) is stored (y, height - 1 - x).
    upright.width = stored.height;
    upright.height = stored.width;
    for (std::int32_t y = 0; y < upright.height; ++y) {
      for (std::int32_t x = 0; x < upright.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          upright.bytes[(static_cast<std::size_t>(y) * upright.width + x) * 3 + c] =
              stored.bytes[(static_cast<std::size_t>(stored.height - 1 - x) * stored.width + y) * 3 + c];
        }
      }
    }
  }
  EXPECT_EQ(shown.size.width, upright.width);
  EXPECT_EQ(shown.size.height, upright.height);
  EXPECT_TRUE(test::BgrOf(shown.picture) == upright) << "the original's pixels";

  TConversionRequest request;
  request.Folder = folder / "in";
  request.Quality = 70;
  request.RelativePercent = 50;
  YesHost host;
  RunConversion(host, request);
  ASSERT_EQ(host.outputs.size(), 1u);
  const std::string written = test::ReadFileBytes(host.outputs[0]);
  const TPreviewOutput output = maker.Output(copy, request);
  ASSERT_EQ(output.error, "");
  EXPECT_EQ(std::string(output.bytes.begin(), output.bytes.end()), written);
  const test::TDecodedSize decoded = test::DecodedSize(host.outputs[0]);
  EXPECT_EQ(output.size.width, decoded.width);
  EXPECT_EQ(output.size.height, decoded.height);
  EXPECT_EQ(output.picture.Width(), decoded.width);
  EXPECT_EQ(output.picture.Height(), decoded.height);
}

INSTANTIATE_TEST_SUITE_P(Readers, PreviewMaker, testing::ValuesIn(kPreviewCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
