#include "imageio/tiff_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "support/allocator_fill.h"
#include "support/reader_pixels.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

const std::string kData = QUORVEL_TEST_DATA_DIR "/tiff/";

// The background the expected pixels of the fixtures with alpha are
// composited onto.
constexpr TRgbColour kBackground{10, 20, 30};

struct TiffCase {
  const char* name;
  bool rows;  // given row by row (not left to libtiff's RGBA conversion)
  friend void PrintTo(const TiffCase& tiffCase, std::ostream* out) { *out << tiffCase.name; }
};
const TiffCase kTiffCases[] = {
    {"rgb8", true},          {"rgb8-tiles", true},       {"rgb8-planes", true},
    {"rgb8-planes-tiles", true}, {"rgb16", true},        {"rgb16-big-endian", true},
    {"rgba8", true},         {"rgba16", true},           {"rgba16-tiles", true},
    {"rgba8-associated", true}, {"rgba8-planes-bigtiff", true}, {"rgb8-extra", true},
    {"gray1", true},         {"gray2", true},            {"gray4", true},
    {"gray8", true},         {"gray16", true},           {"white-is-zero1", true},
    {"white-is-zero8", true}, {"gray-alpha8", true},     {"palette4", true},
    {"palette8", true},      {"palette8-old-map", true}, {"cmyk8", true},
    {"cmyk16", true},        {"orientation6", true},     {"icc", true},
    {"two-pages", true},     {"jpeg-ycbcr", true},       {"jpeg-ycbcr-tiles", true},
    {"webp", true},          {"ycbcr", false},           {"rgb12", true},
    {"rgb12-planes-big-endian", true}, {"rgb12-tiles", true}, {"gray10", true},
    {"gray6", true},
};

class TiffFixture : public testing::TestWithParam<TiffCase> {};

// Every layout (strips, tiles, planes, either byte order, BigTIFF), colour
// model and depth (12, 10 and 6 bits too, ImageMagick's decoding of them
// the expected pixels) gives the samples the file was made of with the reader's
// rules (16 bits rounded, transparency onto the background, gray as gray
// RGB, CMYK as a JPEG's), or for lossy JPEG and the models left to libtiff
// tiff2rgba's pixels; whole and row by row alike; a second page is not
// read, and the rows stay as stored whatever the orientation.
TEST_P(TiffFixture, GivesTheSamplesItWasMadeOf) {
  const std::string path = kData + GetParam().name + ".tif";
  const test::TBgrPicture expected = test::ReadPpm(kData + GetParam().name + ".expected.ppm");
  ASSERT_TRUE(IsTiffFile(ReadFileStart(path, kSignatureBytes)));
  const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
  reader->Open(path);
  EXPECT_EQ(reader->Header().width, expected.width);
  EXPECT_EQ(reader->Header().height, expected.height);
  ASSERT_EQ(reader->GivesRows(), GetParam().rows);
  TDecodeRequest request;
  request.background = kBackground;
  EXPECT_EQ(test::WholeOf(*reader, request), expected);
  if (GetParam().rows) {
    EXPECT_EQ(test::RowsOf(*reader, request), expected);
  }
  EXPECT_EQ(reader->Damage(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, TiffFixture, testing::ValuesIn(kTiffCases), [](const auto& info) {
  std::string name = info.param.name;
  std::erase(name, '-');
  return name;
});

// The Orientation tag and the ICC profile tag as stored; no Exif.
TEST(TiffHeader, OrientationAndColourProfileComeFromTheirTags) {
  const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
  reader->Open(kData + "orientation6.tif");
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 6);
  EXPECT_TRUE(reader->Header().iccProfile.empty());
  reader->Open(kData + "icc.tif");
  EXPECT_EQ(reader->Header().pendingTurn.Exif(), 1);
  EXPECT_EQ(reader->Header().iccProfile, test::ReadBytes(kData + "icc.expected.icc"));
  EXPECT_TRUE(reader->Header().metadata.exif.empty());
}

// Damage fails with a text that names the file and what is wrong, at the
// header where it is there, else when the pixels are decoded, whole or in
// rows; never with a picture. libtiff's own messages go into that text:
// the terminal shows nothing else. Tiles far larger than the picture are
// refused by the header (174 bytes whose one tile of 16384 x 16384 took
// 270 MB before its read failed).
TEST(TiffErrors, DamageNamesTheFileAndTheFault) {
  test::TempFolder folder;
  const struct {
    std::string path;
    bool atOpen;
    const char* fault;
  } cases[] = {
      {folder.WriteFile("empty.tif"), true, "its header cannot be read"},
      {folder.WriteFile("text.tif", std::string("II*\0 not really", 15)), true, "its header cannot be read"},
      {kData + "bad-directory.tif", true, "its header cannot be read"},
      {kData + "float.tif", true, "its pictures cannot be read: Sorry, can not handle images with 32-bit samples"},
      {kData + "tiles-larger-than-picture.tif", true,
       "its tiles of 16384 x 16384 pixels are far larger than its size of 37 x 23 pixels"},
      {kData + "cut-short.tif", false, "its picture data cannot be decoded at row 0 (TIFFFillStrip: Read error"},
      {kData + "planes-out-of-register.tif", true,
       "its strips or tiles cannot all be found: TIFFFetchStripThing: Incorrect count for \"StripOffsets\""},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
    test::ExpectReaderRefuses(*reader, "TIFF", c.path, c.atOpen, true, c.fault);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Damage libtiff can decode past gives a picture and says what it was,
// whole and by rows alike: strips or a row of tiles that cannot be decoded
// give gray rows and those after them their own (a file cut short, its
// first strips spoilt, a tile spoilt),
// a codec's warnings and errors libtiff goes on after (libjpeg's in a
// JPEG-compressed strip, a JPEG smaller than its tile) are said.
TEST(TiffErrors, DamageDecodedPastGivesThePictureAndSaysSo) {
  const test::TBgrPicture rgb8 = test::ReadPpm(kData + "rgb8.expected.ppm");
  test::TBgrPicture spoilt = rgb8;  // strips of 3 rows: the first four gray
  std::fill_n(spoilt.bytes.begin(), 12 * 37 * 3, kMissingLevel);
  const struct {
    const char* name;
    const char* damage;
    std::optional<test::TBgrPicture> expected;
  } cases[] = {
      {"cut-in-half", "TIFF file: its picture data cannot be decoded at row 10 (TIFFFillStrip: Read error at scanline 10",
       test::ReadPpm(kData + "cut-in-half.expected.ppm")},
      {"corrupt-data", "TIFF file: its picture data cannot be decoded at row 0 (Using code not yet in table)", spoilt},
      {"tile-spoilt", "TIFF file: its picture data cannot be decoded at row 0 (ZIPDecode: Decoding error",
       test::ReadPpm(kData + "tile-spoilt.expected.ppm")},
      {"damaged-jpeg-strips", "TIFF file: its picture data is damaged (JPEGLib: Corrupt JPEG data", std::nullopt},
      {"tiles-unwritten", "TIFF file: its picture data is damaged (JPEGPreDecode: Improper JPEG strip/tile size",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
    reader->Open(kData + c.name + ".tif");
    const test::TBgrPicture whole = test::WholeOf(*reader);
    EXPECT_EQ(reader->Damage().rfind(c.damage, 0), 0u) << reader->Damage();
    EXPECT_EQ(test::RowsOf(*reader), whole);
    EXPECT_EQ(reader->Damage().rfind(c.damage, 0), 0u) << reader->Damage();
    if (c.expected) {
      EXPECT_EQ(whole, *c.expected);
    }
  }
}

// A strip that declares more bytes than a part of the picture's size can
// take (libtiff would read them into memory as far as the file goes) is
// not decoded: its rows are gray, the picture says why, and the strips
// around it decode.
TEST(TiffErrors, StripDeclaringMoreThanAPartCanTakeIsNotDecoded) {
  const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
  reader->Open(kData + "strip-too-large.tif");
  const test::TBgrPicture expected = test::ReadPpm(kData + "strip-too-large.expected.ppm");
  EXPECT_EQ(test::WholeOf(*reader), expected);
  EXPECT_EQ(reader->Damage().rfind("TIFF file: its picture data cannot be decoded at row 8 (its strip 1 declares "
                                   "41943040 bytes, more than a part of its size can take: ", 0),
            0u)
      << reader->Damage();
  EXPECT_EQ(test::RowsOf(*reader), expected);
}

// Files libtiff decodes without an error but leaves parts of unwritten
// (planes; columns of a tile; rows of a damaged JPEG strip): what it did
// not write is the same every time, not what the reader's or libtiff's
// buffers held from the decode or the tile before.
TEST(TiffErrors, UnwrittenPartsDecodeTheSameEveryTime) {
  for (const char* name : {"planes-unwritten.tif", "tiles-unwritten.tif", "damaged-jpeg-strips.tif"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
    reader->Open(kData + name);
    ASSERT_TRUE(reader->GivesRows());
    const test::TBgrPicture first = test::WholeOf(*reader);
    EXPECT_EQ(test::RowsOf(*reader), first);
    EXPECT_EQ(test::WholeOf(*reader), first);
  }
}

// WebP-compressed strips whose WebP pictures hold 20 of the 37 columns:
// libtiff reports no error, and the columns it did not write are 0 whatever
// the heap held before (glibc fills each allocation with the complement of
// the perturb byte, as MALLOC_PERTURB_ does): the same pixels under every
// fill, whole and row by row.
TEST(TiffErrors, WebpStripsNarrowerThanThePictureDecodeTheSameUnderAnyAllocatorFill) {
  const test::TBgrPicture expected = test::ReadPpm(kData + "webp-narrow.expected.ppm");
  for (const int byte : {0x55, 0xAA, 0x01, 0}) {
    SCOPED_TRACE(byte);
    const test::TAllocatorFill fill(byte);
    const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
    reader->Open(kData + "webp-narrow.tif");
    EXPECT_EQ(test::WholeOf(*reader), expected);
    EXPECT_EQ(test::RowsOf(*reader), expected);
  }
}

// 100000 x 100000 pixels in tiles of 1024 x 1024: a row of tiles (100 MB)
// is too large to stream, and the picture is read whole (where the raster
// limit refuses it: the readers' contract).
TEST(TiffErrors, RowsOfTilesTooLargeToStreamAreNotGiven) {
  const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
  reader->Open(kData + "huge-tiles.tif");
  EXPECT_FALSE(reader->GivesRows());
}

// Rows of 2^25 pixels would take the caller 96 MiB each: such a picture is
// not given row by row, however few bytes its strips take.
TEST(TiffErrors, RowsTooWideForTheCallerAreNotGiven) {
  const std::unique_ptr<TPictureReader> reader = MakeTiffReader();
  reader->Open(kData + "wide.tif");
  EXPECT_EQ(reader->Header().width, 1 << 25);
  EXPECT_FALSE(reader->GivesRows());
}

TEST(TiffSignature, BothByteOrdersAndBigTiffAreRecognised) {
  const auto bytes = [](std::initializer_list<std::uint8_t> list) { return std::vector<std::uint8_t>(list); };
  EXPECT_TRUE(IsTiffFile(bytes({'I', 'I', 42, 0})));
  EXPECT_TRUE(IsTiffFile(bytes({'M', 'M', 0, 42})));
  EXPECT_TRUE(IsTiffFile(bytes({'I', 'I', 43, 0, 8, 0, 0, 0})));
  EXPECT_FALSE(IsTiffFile(bytes({'I', 'I', 0, 42})));
  EXPECT_FALSE(IsTiffFile(bytes({'M', 'M', 42, 0})));
  EXPECT_FALSE(IsTiffFile(bytes({'I', 'I', 42})));
}

}  // namespace
}  // namespace quorvel
