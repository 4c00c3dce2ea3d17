#include "imageio/heif_reader.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "resample/orientation.h"
#include "support/allocator_fill.h"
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
    {"transformed.avif", true}, {"grid.heic", false},     {"slices.heic", false},
    {"mid-gray.heic", false},
};

std::string BaseName(const std::string& file) { return file.substr(0, file.find('.')); }

class HeifFixture : public testing::TestWithParam<HeifCase> {};

// HEVC and AV1 pictures, cropped to odd sides, with alpha (premultiplied
// too), of 10 bits, with a thumbnail beside them, turned, mirrored and
// cropped by their transformations, a grid of two tiles, a picture of two
// slices and one of flat mid-gray (the level our decoder sets its memory
// to) give heif-convert's pixels with the reader's rules, whole and row by
// row alike, and no damage; the header's size is the decoded one and its
// orientation 1, since libheif has turned the picture.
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
  EXPECT_TRUE(reader->Header().pendingTurn.IsUpright());
  EXPECT_TRUE(reader->GivesRows());
  TDecodeRequest request;
  request.background = kBackground;
  EXPECT_EQ(test::WholeOf(*reader, request), expected);
  EXPECT_EQ(reader->Damage(), "");
  EXPECT_EQ(test::RowsOf(*reader, request), expected);
  EXPECT_EQ(reader->Damage(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, HeifFixture, testing::ValuesIn(kHeifCases), [](const auto& info) {
  std::string name = info.param.file;
  std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
  return name;
});

// The turn the reader reports is the one libheif made: heic.heic's pixels
// (it has no transformation) so turned are those of the same picture with
// a transformation. The turns of the boxes, worked by hand: imir by axis 0
// mirrors top to bottom (4) and by axis 1 left to right (2), as libheif
// takes them; irot 3 (270 degrees anticlockwise, 6) and then imir 0 is the
// transverse (7); irot 1 turns 90 degrees anticlockwise (8); irot 3 and
// then imir 1 (6, then 2) is the transpose (5).
TEST(HeifHeader, AppliedTurnIsTheOneLibheifMade) {
  const struct {
    const char* file;
    int turn;
    bool ofHeic;  // heic.heic with a transformation
  } cases[] = {
      {"heic.heic", 1, true},        {"mirrored-0.heic", 4, true}, {"mirrored-1.heic", 2, true},
      {"turned-mirrored.heic", 7, true}, {"rotated.heic", 8, false},  {"transformed.avif", 5, false},
      {"grid.heic", 1, false},
  };
  Bitmap stored;
  const std::unique_ptr<TPictureReader> heic = MakeHeifReader();
  heic->Open(kData + "heic.heic");
  heic->ReadPicture({}, stored);
  for (const auto& c : cases) {
    const std::string file = c.file;
    const std::unique_ptr<TPictureReader> reader = file.ends_with(".avif") ? MakeAvifReader() : MakeHeifReader();
    reader->Open(kData + file);
    EXPECT_EQ(reader->Header().appliedTurn.Exif(), c.turn) << file;
    EXPECT_TRUE(reader->Header().pendingTurn.IsUpright()) << file;
    if (!c.ofHeic) continue;
    Bitmap turned;
    TurnUprightInto(stored, reader->Header().appliedTurn, turned);
    EXPECT_EQ(test::WholeOf(*reader), test::BgrOf(turned)) << file;
  }
}

// The colour profile of the colr box and the Exif block's TIFF bytes as
// heif-enc copied them from a JPEG file; its Exif orientation 6 is not the
// header's: a HEIF turns by its transformations alone, and this one has
// none (metadata.expected.ppm is the picture as stored).
TEST(HeifHeader, ColourProfileAndExifComeAsStoredAndExifDoesNotTurn) {
  const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
  reader->Open(kData + "metadata.heic");
  EXPECT_EQ(reader->Header().iccProfile, test::ReadBytes(kData + "metadata.expected.icc"));
  EXPECT_EQ(reader->Header().metadata.exif, test::ReadBytes(kData + "metadata.expected.exif"));
  EXPECT_TRUE(reader->Header().pendingTurn.IsUpright());
  EXPECT_TRUE(reader->Header().appliedTurn.IsUpright());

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
      // libheif 1.15's "Non-existing item ID referenced": the coding is the reason.
      {kData + "jpeg-coded.heic", true, "it uses a coding this program cannot decode (JPEG coding, item type 'jpeg')"},
      // Debian's libheif ends the process on an assertion when it decodes it.
      {kData + "derived-from-non-picture.heic", false,
       "its picture is derived from an item of type \"hvc2\", which is no picture"},
      // The same, its box of references saying it reaches past the iref box:
      // libheif reads the reference all the same.
      {kData + "derived-from-non-picture-long-reference.heic", false,
       "its picture is derived from an item of type \"hvc2\", which is no picture"},
      // The same item with a second item info entry that says hvc1: libheif
      // takes the first.
      {kData + "derived-from-non-picture-second-entry.heic", false,
       "its picture is derived from an item of type \"hvc2\", which is no picture"},
      // The same file with a sound file's meta box ahead of its own: libheif
      // reads the last.
      {kData + "two-meta-boxes.heic", false, "it has more than one meta box"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
    test::ExpectReaderRefuses(*reader, "HEIF", c.path, c.atOpen, true, c.fault);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// slices.heic without the second of its two slices: libde265 decodes the
// first and says nothing of the blocks no slice reaches, which libheif's
// own decoder gave as the heap held them. They are mid-gray, the same under
// any allocator fill (glibc fills each allocation with the complement of
// the perturb byte, as MALLOC_PERTURB_ does), whole and row by row, and the
// picture is damaged. The rows of the first slice are the whole file's but
// for the last 4, which the second slice's deblocking and SAO reach.
TEST(HeifDamage, BlocksNoSliceReachesAreMidGrayUnderAnyAllocatorFill) {
  constexpr std::int32_t kSliceRows = 32;
  constexpr std::int32_t kRowsTheNextSliceReaches = 4;
  const test::TBgrPicture whole = test::ReadPpm(kData + "slices.expected.ppm");
  const auto rowBytes = static_cast<std::ptrdiff_t>(whole.width) * 3;
  test::TBgrPicture first;
  for (const int byte : {0x55, 0xAA, 0x01, 0}) {
    SCOPED_TRACE(byte);
    const test::TAllocatorFill fill(byte);
    const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
    reader->Open(kData + "missing-slice.heic");
    const test::TBgrPicture picture = test::WholeOf(*reader);
    EXPECT_EQ(reader->Damage(),
              "HEIF file: blocks of its picture are missing from its picture data (they are mid-gray)");
    ASSERT_EQ(picture.width, whole.width);
    ASSERT_EQ(picture.height, whole.height);
    const auto decodedEnd = picture.bytes.begin() + rowBytes * (kSliceRows - kRowsTheNextSliceReaches);
    EXPECT_TRUE(std::equal(picture.bytes.begin(), decodedEnd, whole.bytes.begin()));
    EXPECT_TRUE(std::all_of(picture.bytes.begin() + rowBytes * kSliceRows, picture.bytes.end(),
                            [](std::uint8_t level) { return level == kMissingLevel; }));
    if (first.bytes.empty()) first = picture;
    EXPECT_EQ(picture, first);
    EXPECT_EQ(test::RowsOf(*reader), first);
  }
}

// The input fuzz_heif_reader found it with (its blocks no slice reaches,
// libde265 says nothing of): under libheif's own decoder it gave another
// output under each allocator fill. The same pixels every time, whole and
// row by row, and damaged.
TEST(HeifDamage, FoundInputGivesTheSamePixelsUnderAnyAllocatorFill) {
  const std::string found = QUORVEL_TEST_DATA_DIR "/../fuzz/found/heif/blocks-no-slice-reaches.heic";
  test::TBgrPicture first;
  for (const int byte : {0x55, 0xAA, 0x01, 0}) {
    SCOPED_TRACE(byte);
    const test::TAllocatorFill fill(byte);
    const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
    reader->Open(found);
    const test::TBgrPicture picture = test::WholeOf(*reader);
    EXPECT_EQ(reader->Damage(),
              "HEIF file: blocks of its picture are missing from its picture data (they are mid-gray)");
    if (first.bytes.empty()) first = picture;
    EXPECT_EQ(picture, first);
    EXPECT_EQ(test::RowsOf(*reader), first);
  }
}

// The process's peak memory so far, in kilobytes.
long PeakKilobytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

// Parts far larger than the whole, which libheif would decode at their own
// size (a file of 15 KB took 374 MB, and its picture of 37 x 23 pixels was
// converted): each is refused before anything is decoded, with the file, its
// size and what is wrong. A tile coded at 8192 x 8192 in a grid of 37 x 23;
// one of 3968 x 3968 in a grid of 2000 x 40, each side within libheif's
// limit but 200 times the pixels, in HEVC, in HEVC whose parameter sets
// are in the tile's data behind an hvcC that says 64 x 64, and in AV1 (589
// bytes, 93 MB); a grid whose own box makes its canvas 4000 x 4000 where its
// header says 37 x 23. Whole and by rows alike.
TEST(HeifErrors, PartsLargerThanThePictureAreRefusedBeforeTheyAreDecoded) {
  const struct {
    const char* file;
    const char* fault;
  } cases[] = {
      {"huge-tile.heic", "a picture it is made of is coded at 8192 x 8192 pixels, far more than its size of 37 x 23"},
      {"wide-grid-huge-tile.heic",
       "a picture it is made of is coded at 3968 x 3968 pixels, far more than its size of 2000 x 40"},
      {"wide-grid-huge-tile-in-band.heic",
       "a picture it is made of is coded at 3968 x 3968 pixels, far more than its size of 2000 x 40"},
      {"wide-grid-huge-tile.avif", "its AV1 data is coded at more pixels than the picture's size allows"},
      {"huge-grid.heic", "a part of it is larger than its size of 37 x 23 pixels allows (Memory allocation error: "
                         "Security limit exceeded: Image size 4000x4000"},
  };
  for (const auto& c : cases) {
    const long before = PeakKilobytes();
    const bool avif = std::string(c.file).ends_with(".avif");
    const std::unique_ptr<TPictureReader> reader = avif ? MakeAvifReader() : MakeHeifReader();
    test::ExpectReaderRefuses(*reader, avif ? "AVIF" : "HEIF", kData + c.file, false, true, c.fault);
    // The smallest of these parts takes 48 MB (the grid's canvas).
    EXPECT_LT(PeakKilobytes() - before, 16 * 1024) << c.file << ": peak memory grew by this many KB";
  }
}

// A header of 20000 x 20000 pixels over a picture of 64 x 48: by rows, where
// no raster limit applies, refused before libheif decodes anything by the
// memory libheif would take for it, with its size.
TEST(HeifErrors, RowsOfAPictureLibheifCannotHoldAreRefusedByItsHeader) {
  const std::unique_ptr<TPictureReader> reader = MakeHeifReader();
  reader->Open(kData + "huge.heic");
  try {
    test::RowsOf(*reader);
    ADD_FAILURE() << "a picture of 400 megapixels was decoded by rows";
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(std::string(error.what()).rfind("HEIF file: a picture libheif decodes whole of 20000 x 20000 pixels "
                                              "needs more memory to be decoded than the 1024 MiB allowed",
                                              0),
              0u)
        << error.what();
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
