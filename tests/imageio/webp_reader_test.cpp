#include "imageio/webp_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "support/reader_pixels.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

const std::string kData = QUORVEL_TEST_DATA_DIR "/webp/";

const char* const kWebpFixtures[] = {
    "lossy", "lossless", "alpha-lossy", "alpha-lossless", "animated", "metadata", "exif-prefixed",
};

class WebpFixture : public testing::TestWithParam<const char*> {};

// Lossy and lossless pictures, with alpha and without, and an animation's
// first frame give dwebp's pixels, transparency on white; the whole picture
// every time, since libwebp has no rows to give.
TEST_P(WebpFixture, GivesThePixelsOfDwebp) {
  const std::string path = kData + GetParam() + ".webp";
  const test::TBgrPicture expected = test::ReadPpm(kData + GetParam() + ".expected.ppm");
  ASSERT_TRUE(IsWebpFile(ReadFileStart(path, kSignatureBytes)));
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(path);
  EXPECT_EQ(reader->Header().width, expected.width);
  EXPECT_EQ(reader->Header().height, expected.height);
  EXPECT_FALSE(reader->GivesRows());
  EXPECT_EQ(test::WholeOf(*reader), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, WebpFixture, testing::ValuesIn(kWebpFixtures), [](const auto& info) {
  std::string name = info.param;
  std::erase(name, '-');
  return name;
});

// The five left columns of alpha-lossless.webp are fully transparent, the
// six right ones opaque: the first become the asked colour itself, the
// others keep their own.
TEST(WebpBackground, TransparencyIsCompositedOntoTheAskedColour) {
  TDecodeRequest request;
  request.background = {10, 20, 30};
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(kData + "alpha-lossless.webp");
  const test::TBgrPicture picture = test::WholeOf(*reader, request);
  const test::TBgrPicture onWhite = test::ReadPpm(kData + "alpha-lossless.expected.ppm");
  ASSERT_EQ(picture.width, 37);
  for (std::int32_t y = 0; y < picture.height; ++y) {
    for (std::int32_t x : {0, 4, 31, 36}) {
      const std::size_t at = (static_cast<std::size_t>(y) * 37 + static_cast<std::size_t>(x)) * 3;
      const std::vector<std::uint8_t> pixel(picture.bytes.begin() + at, picture.bytes.begin() + at + 3);
      const std::vector<std::uint8_t> want =
          x < 5 ? std::vector<std::uint8_t>{30, 20, 10}
                : std::vector<std::uint8_t>(onWhite.bytes.begin() + at, onWhite.bytes.begin() + at + 3);
      EXPECT_EQ(pixel, want) << "x " << x << ", y " << y;
    }
  }
}

// ICCP and EXIF as webpmux stored them; Exif as TIFF bytes also where the
// file keeps "Exif\0\0" before them, and its orientation for the run.
TEST(WebpHeader, ColourProfileAndExifComeAsStored) {
  const std::vector<std::uint8_t> exif = test::ReadBytes(kData + "metadata.expected.exif");
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(kData + "metadata.webp");
  EXPECT_EQ(reader->Header().iccProfile, test::ReadBytes(kData + "metadata.expected.icc"));
  EXPECT_EQ(reader->Header().metadata.exif, exif);
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 6);

  reader->Open(kData + "exif-prefixed.webp");
  EXPECT_TRUE(reader->Header().iccProfile.empty());
  EXPECT_EQ(reader->Header().metadata.exif, exif);
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 6);

  reader->Open(kData + "lossy.webp");
  EXPECT_TRUE(reader->Header().metadata.exif.empty());
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 1);
}

// With fast, libwebp's scaler decodes at twice the target's size (dwebp
// -scale 18 10 for a target of 9 x 5); where twice the target is not
// smaller than the picture, it is decoded as it is.
TEST(WebpFast, ScalesToTwiceTheTargetWhereThatIsSmaller) {
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(kData + "lossy.webp");
  TDecodeRequest request;
  request.fast = true;
  request.targetWidth = 9;
  request.targetHeight = 5;
  EXPECT_EQ(test::WholeOf(*reader, request), test::ReadPpm(kData + "lossy.fast-9x5.expected.ppm"));
  request.targetWidth = 19;
  request.targetHeight = 12;
  EXPECT_EQ(test::WholeOf(*reader, request), test::ReadPpm(kData + "lossy.expected.ppm"));
}

// Damage fails with a text that names the file and what is wrong: at the
// header where it is there, else when the picture is decoded; never with a
// picture.
TEST(WebpErrors, DamageNamesTheFileAndTheFault) {
  test::TempFolder folder;
  const struct {
    std::string path;
    bool atOpen;
    const char* fault;
  } cases[] = {
      {folder.WriteFile("riff-only.webp", "RIFF\x04\0\0\0WEBP"s), true, "ends before"},
      {folder.WriteFile("wave.webp", "RIFF\x24\0\0\0WAVEfmt "s + std::string(28, '\0')), true,
       "damaged"},
      {folder.WriteFile("empty.webp"), true, "the file is empty"},
      {kData + "cut-short.webp", false, "ends before"},
      {kData + "corrupt-data.webp", false, "damaged"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
    test::ExpectReaderRefuses(*reader, "WebP", c.path, c.atOpen, false, c.fault);
  }
}

// A still picture cut short is decoded as far as the file goes, by
// libwebp's incremental decoder: the rows of a full decode (dwebp's) of the
// file it was cut from, then gray, and the picture says it is damaged; so
// does a file whose RIFF size says more than it holds.
TEST(WebpErrors, DamageDecodedPastGivesThePictureAndSaysSo) {
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(kData + "cut-in-half.webp");
  const test::TBgrPicture cut = test::WholeOf(*reader);
  const std::int32_t rows = test::RowsBeforeTheGray(cut, test::ReadPpm(kData + "cut-in-half.expected.ppm"));
  EXPECT_GT(rows, cut.height / 4);
  EXPECT_LT(rows, cut.height);
  EXPECT_EQ(reader->Damage(), "WebP file: the file ends before its picture does: its rows from " + std::to_string(rows) +
                                  " on are missing");

  reader->Open(kData + "bad-riff-size.webp");
  EXPECT_EQ(test::WholeOf(*reader), test::ReadPpm(kData + "lossless.expected.ppm"));
  EXPECT_EQ(reader->Damage(), "WebP file: the file ends before its picture does");
  reader->Open(kData + "lossless.webp");
  test::WholeOf(*reader);
  EXPECT_EQ(reader->Damage(), "");
}

// What libwebp holds beside the raster is declared, so that the run keeps it
// within its budget and refuses what is beyond the decode limit: a lossless
// picture's ARGB (4 bytes a pixel), with alpha also the RGBA it is
// composited from; a lossy picture with alpha its RGBA and alpha plane
// (5); a lossy one without nothing.
TEST(WebpErrors, MemoryBesideTheRasterIsDeclared) {
  const struct {
    const char* name;
    std::uint64_t bytesPerPixel;
  } cases[] = {{"lossless", 4}, {"alpha-lossless", 8}, {"alpha-lossy", 5}, {"lossy", 0}};
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
    reader->Open(kData + c.name + ".webp");
    EXPECT_EQ(reader->DecodeBufferBytes(), 37u * 23u * c.bytesPerPixel) << c.name;
  }
}

// An animation's canvas of 16383 x 16383 would need 2 GiB of libwebp's to
// give its first frame: refused by its header, with the size.
TEST(WebpErrors, AnimationBeyondTheDecodeMemoryIsRefusedByItsHeader) {
  const std::string path = kData + "huge-animation.webp";
  const std::unique_ptr<TPictureReader> reader = MakeWebpReader();
  reader->Open(path);
  try {
    test::WholeOf(*reader);
    ADD_FAILURE() << "a 268-megapixel animation was decoded";
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(std::string(error.what()).rfind("WebP file: an animation of 16383 x 16383 pixels", 0), 0u)
        << error.what();
  }
}

TEST(WebpSignature, OnlyARiffFileOfWebpIsRecognised) {
  const std::string webp = "RIFF\x10\0\0\0WEBPVP8 "s;
  const auto bytes = [](const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  EXPECT_TRUE(IsWebpFile(bytes(webp)));
  EXPECT_FALSE(IsWebpFile(bytes(webp.substr(0, 11))));
  EXPECT_FALSE(IsWebpFile(bytes("RIFF\x10\0\0\0WAVEfmt "s)));
  EXPECT_FALSE(IsWebpFile({}));
}

}  // namespace
}  // namespace quorvel
