#include "imageio/heif_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "support/reader_pixels.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

const std::string kData = QUORVEL_TEST_DATA_DIR "/heif/";

// The background the expected pixels of the fixtures with alpha are
// composited onto.
constexpr TRgbColour kBackground{10, 20, 30};

struct HeifCase {
  const char* file;
  bool avif;  // AV1 inside: the AVIF format's file
  friend void PrintTo(const HeifCase& heifCase, std::ostream* out) { *out << heifCase.file; }
};
const HeifCase kHeifCases[] = {
    {"heic.heic", false},     {"avif.avif", true},          {"alpha.heic", false},
    {"alpha-avif.avif", true}, {"premultiplied.heic", false}, {"10-bit.heic", false},
    {"thumbnail.heic", false}, {"metadata.heic", false},     {"rotated.heic", false},
    {"transformed.avif", true}, {"grid.heic", false},
};

std::string BaseName(const std::string& file) { return file.substr(0, file.find('.')); }

class HeifFixture : public testing::TestWithParam<HeifCase> {};

// HEVC and AV1 pictures, cropped to odd sides, with alpha (premultiplied
// too), of 10 bits, with a thumbnail beside them, turned, mirrored and
// cropped by their transformations, and a grid of two tiles give
// heif-convert's pixels with the reader's rules, whole and row by row
// alike; the header's size is the decoded one and its orientation 1, since
// libheif has turned the picture.
TEST_P(HeifFixture, GivesThePixelsOfHeifConvert) {
  const std::string path = kData + GetParam().file;
  const test::TBgrPicture expected = test::ReadPpm(kData + BaseName(GetParam().file) + ".expected.ppm");
  const std::vector<std::uint8_t> start = ReadFileStart(path, kSignatureBytes);
  EXPECT_EQ(IsAvifFile(start), GetParam().avif);
  EXPECT_EQ(IsHeifFile(start), !GetParam().avif);
  const std::unique_ptr<TPictureReader> reader = GetParam().avif ? MakeAvifReader() : MakeHeifReader();
  reader->Open(path);
  EXPECT_EQ(reader->Header().width, expected.width);
  EXPECT_EQ(reader->Header().height, expected.height);
  EXPECT_EQ(reader->Header().orientation, 1);
  EXPECT_TRUE(reader->GivesRows());
  TDecodeRequest request;
  request.background = kBackground;
  EXPECT_EQ(test::WholeOf(*reader, request), expected);
  EXPECT_EQ(test::RowsOf(*reader, request), expected);
  EXPECT_EQ(test::WholeOf(*reader, request), expected) << "a second decode";
}

INSTANTIATE_TEST_SUITE_P(Files, HeifFixture, testing::ValuesIn(kHeifCases), [](const auto& info) {
  std::string name = info.param.file;
  std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
  return name;
});

// The colour profile of the colr box and the Exif block's TIFF bytes as
// heif-enc copied them from a JPEG file; its Exif orientation 6 is not the
// header's: a HEIF turns by its transformations alone, and this one has
// none (metadata.expected.ppm is the picture as stored).
TEST(HeifHeader, ColourProfileAndExifComeAsStoredAndExifDoesNotTurn) {
  const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
  reader->Open(kData + "metadata.heic");
  EXPECT_EQ(reader->Header().iccProfile, test::ReadBytes(kData + "metadata.expected.icc"));
  EXPECT_EQ(reader->Header().metadata.exif, test::ReadBytes(kData + "metadata.expected.exif"));
  EXPECT_EQ(reader->Header().orientation, 1);

  reader->Open(kData + "heic.heic");
  EXPECT_TRUE(reader->Header().iccProfile.empty());
  EXPECT_TRUE(reader->Header().metadata.exif.empty());
}

// Damage fails with a text that names the file and what libheif found, at
// the header where it is there (libheif checks there that the coded data
// lie within the file), else when the picture is decoded; never with a
// picture, and libheif and its decoders print nothing.
TEST(HeifErrors, DamageNamesTheFileAndTheFault) {
  test::TempFolder folder;
  const struct {
    std::string path;
    bool atOpen;
    const char* fault;
  } cases[] = {
      {folder.WriteFile("empty.heic"), true, "its header cannot be read"},
      {folder.WriteFile("text.heic", "just some text, no boxes at all"), true, "its header cannot be read"},
      {kData + "bad-boxes.heic", true, "its header cannot be read"},
      {kData + "cut-short.heic", true, "its header cannot be read (Invalid input: Unexpected end of file"},
      {kData + "corrupt-data.avif", false, "its picture data cannot be decoded"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
    test::ExpectReaderRefuses(*reader, "HEIF", c.path, c.atOpen, true, c.fault);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A header of 20000 x 20000 pixels over a picture of 64 x 48: refused by
// its size before libheif decodes anything, with the file and the size;
// whole by the raster limit, row by row by the memory libheif would take.
TEST(HeifErrors, PictureAboveTheLimitsIsRefusedByItsHeader) {
  const std::string path = kData + "huge.heic";
  const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
  reader->Open(path);
  const struct {
    const char* way;
    std::function<void()> decode;
    const char* fault;
  } ways[] = {
      {"whole", [&] { test::WholeOf(*reader); }, "20000 x 20000 pixels are more than a picture held whole"},
      {"rows", [&] { test::RowsOf(*reader); }, "a picture libheif decodes whole of 20000 x 20000 pixels needs more"},
  };
  for (const auto& way : ways) {
    try {
      way.decode();
      ADD_FAILURE() << "a picture of 400 megapixels was decoded " << way.way;
    } catch (const EOutOfResources& error) {
      EXPECT_NE(std::string(error.what()).find("HEIF file \"" + path + "\": " + way.fault), std::string::npos)
          << error.what();
    }
  }
}

// Phones write heic with mif1 beside it; AVIF files carry mif1 too, and are
// AVIF by their avif brand wherever it stands.
TEST(HeifSignature, BrandsTellHeifFromAvif) {
  const auto ftyp = [](std::string brands) {
    const std::string box = std::string("\0\0\0", 3) + char(8 + brands.size()) + "ftyp" + brands;
    return std::vector<std::uint8_t>(box.begin(), box.end());
  };
  const std::string minor("\0\0\0\0", 4);
  EXPECT_TRUE(IsHeifFile(ftyp("heic" + minor + "mif1heic")));
  EXPECT_FALSE(IsAvifFile(ftyp("heic" + minor + "mif1heic")));
  EXPECT_TRUE(IsHeifFile(ftyp("mif1" + minor + "mif1")));
  EXPECT_TRUE(IsAvifFile(ftyp("avif" + minor + "mif1miaf")));
  EXPECT_TRUE(IsAvifFile(ftyp("mif1" + minor + "avifmiaf")));
  EXPECT_FALSE(IsHeifFile(ftyp("mif1" + minor + "avifmiaf")));
  EXPECT_FALSE(IsHeifFile(ftyp("isom" + minor + "isomavc1")));
  EXPECT_FALSE(IsAvifFile(ftyp("isom" + minor + "isomavc1")));
  EXPECT_FALSE(IsHeifFile({}));
}

}  // namespace
}  // namespace quorvel
