#include "imageio/png_reader.h"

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

const std::string kData = QUORVEL_TEST_DATA_DIR "/png/";

struct PngCase {
  const char* name;
  bool rows;  // given row by row (not interlaced)
};
const PngCase kPngCases[] = {
    {"rgb8", true},           {"rgba8", true},          {"gray1", true},
    {"gray2", true},          {"gray4", true},          {"gray8", true},
    {"gray-alpha8", true},    {"rgb16", true},          {"rgba16", true},
    {"gray16", true},         {"gray-alpha16", true},   {"palette4-trns", true},
    {"palette8", true},       {"rgb8-trns", true},      {"gray8-trns", true},
    {"animated", true},       {"no-end", true},         {"icc", true},
    {"interlaced-rgb8", false}, {"interlaced-rgba16", false},
};

class PngFixture : public testing::TestWithParam<PngCase> {};

// Every colour type and depth gives the pixels of another decoder with the
// reader's rules (16 bits rounded, transparency on white, gray as gray
// RGB), whole and row by row alike; an animation gives its first frame; a
// file that only lacks its end still gives its picture (and says it is
// damaged: PngErrors). A sound file says it has no damage.
TEST_P(PngFixture, GivesThePixelsOfAnotherDecoder) {
  const std::string path = kData + GetParam().name + ".png";
  const test::TBgrPicture expected = test::ReadPpm(kData + GetParam().name + ".expected.ppm");
  ASSERT_TRUE(IsPngFile(ReadFileStart(path, kSignatureBytes)));
  const std::unique_ptr<TPictureReader> reader = MakePngReader();
  reader->Open(path);
  EXPECT_EQ(reader->Header().width, expected.width);
  EXPECT_EQ(reader->Header().height, expected.height);
  ASSERT_EQ(reader->GivesRows(), GetParam().rows);
  EXPECT_EQ(test::WholeOf(*reader), expected);
  if (GetParam().rows) {
    EXPECT_EQ(test::RowsOf(*reader), expected);
  }
  if (std::string(GetParam().name) != "no-end") {
    EXPECT_EQ(reader->Damage(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngFixture, testing::ValuesIn(kPngCases), [](const auto& info) {
  std::string name = info.param.name;
  std::erase(name, '-');
  return name;
});

// Worked by hand: (200, 100, 0) at alpha 128 of 255 on (10, 20, 30) is
// ((200 x 128 + 10 x 127 + 127) / 255, ...) = (105, 60, 15); at 16 bits,
// (65535, 1000, 32768) at alpha 32768 on (2570, 5140, 7710) is
// (34053, 3070, 20239) and in 8 bits (133, 12, 79). Fully transparent
// pixels are the background itself.
TEST(PngBackground, TransparencyIsCompositedOntoTheAskedColour) {
  TDecodeRequest request;
  request.background = {10, 20, 30};
  const struct {
    const char* name;
    std::vector<std::uint8_t> bgr;
  } cases[] = {
      {"background8.png", {15, 60, 105, 30, 20, 10}},
      {"background16.png", {79, 12, 133, 30, 20, 10}},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakePngReader();
    reader->Open(kData + c.name);
    EXPECT_EQ(test::RowsOf(*reader, request).bytes, c.bgr) << c.name;
    EXPECT_EQ(test::WholeOf(*reader, request).bytes, c.bgr) << c.name;
  }
}

TEST(PngHeader, ColourProfileAndExifComeAsStored) {
  const std::unique_ptr<TPictureReader> reader = MakePngReader();
  reader->Open(kData + "icc.png");
  EXPECT_EQ(reader->Header().iccProfile, test::ReadBytes(kData + "icc.expected.icc"));
  EXPECT_TRUE(reader->Header().metadata.exif.empty());
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 1);

  // exiftool's Exif of the file, TIFF bytes with no "Exif\0\0" before them.
  reader->Open(kData + "exif-orientation6.png");
  EXPECT_EQ(reader->Header().metadata.exif, test::ReadBytes(kData + "exif-orientation6.expected.exif"));
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 6);
  EXPECT_TRUE(reader->Header().iccProfile.empty());
}

// A file of which nothing can be decoded fails with a text that says what
// is wrong: at the header where it is there, else when the pixels are
// decoded, whole or in rows; never with a picture.
TEST(PngErrors, DamageNamesTheFileAndTheFault) {
  const struct {
    const char* name;
    bool atOpen;
    const char* fault;
  } cases[] = {
      {"not-png.png", true, "signature"},
      {"cut-short.png", false, "the file ends before its picture does"},
  };
  for (const auto& c : cases) {
    const std::string path = kData + c.name;
    const std::unique_ptr<TPictureReader> reader = MakePngReader();
    test::ExpectReaderRefuses(*reader, "PNG", path, c.atOpen, true, c.fault);
  }
}

// Damage libspng can decode past gives a picture and says what it was,
// whole and by rows alike: a checksum that does not match (the pixel data
// is taken as it is, another chunk left out, the picture whole), a file
// that lacks its end, a file cut short (the rows of the pixel data it
// holds, the rest gray).
TEST(PngErrors, DamageDecodedPastGivesThePictureAndSaysSo) {
  const struct {
    const char* name;
    const char* damage;
    bool cut;  // the expected pixels are the whole picture's, of which the file holds the first rows
  } cases[] = {
      {"corrupt-data", "PNG file: the checksum of its IDAT chunk does not match", false},
      {"no-end", "PNG file: the file ends before its end chunk (IEND)", false},
      {"bad-text-crc", "PNG file: the checksum of its tEXt chunk does not match: the chunk is left out", false},
      {"cut-in-half", "PNG file: its pixel data cannot be decoded from row ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TPictureReader> reader = MakePngReader();
    reader->Open(kData + c.name + ".png");
    EXPECT_EQ(reader->Damage(), "") << "before a decode";
    const test::TBgrPicture whole = test::WholeOf(*reader);
    EXPECT_EQ(reader->Damage().rfind(c.damage, 0), 0u) << reader->Damage();
    EXPECT_EQ(test::RowsOf(*reader), whole);
    EXPECT_EQ(reader->Damage().rfind(c.damage, 0), 0u) << reader->Damage();
    if (std::string(c.name) == "bad-text-crc") {
      EXPECT_EQ(whole, test::ReadPpm(kData + "rgb8.expected.ppm"));
    }
    if (c.cut) {
      const std::int32_t rows = test::RowsBeforeTheGray(whole, test::ReadPpm(kData + c.name + ".expected.ppm"));
      EXPECT_GT(rows, whole.height / 4);
      EXPECT_LT(rows, whole.height);
      EXPECT_EQ(reader->Damage(), std::string(c.damage) + std::to_string(rows) +
                                      " on: the file ends before its picture does");
    }
  }
}

TEST(PngSignature, OnlyThePngSignatureIsRecognised) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(IsPngFile(png));
  EXPECT_FALSE(IsPngFile(std::span(png).first(7)));
  std::vector<std::uint8_t> textMode = png;
  textMode[4] = '\n';  // a file that went through a text-mode transfer
  EXPECT_FALSE(IsPngFile(textMode));
  EXPECT_FALSE(IsPngFile({}));
}

}  // namespace
}  // namespace quorvel
