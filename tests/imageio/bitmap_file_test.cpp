#include "imageio/bitmap_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/temp_folder.h"

namespace quorvel {
namespace {

using test::TempFolder;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// A bitmap file, laid out as its fields say: file header, information
// header (12 bytes: OS/2 core; 40 and more: Windows), masks, colour table,
// gap, pixels. The data offset is the true one unless given.
struct BmpFile {
  // The defaults describe an uncompressed 24-bit picture of 4 x 2 pixels: a row takes 12 bytes and
  // needs no padding, so two rows are 24 bytes and the pixels start at 54.
  std::uint32_t headerSize = 40;
  std::int32_t width = 4;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t colorsUsed = 0;
  // A 12-byte core header has no place for masks, so Build leaves them out there.
  std::vector<std::uint32_t> masks;   // written after a 40-byte header, or inside a longer one
  Bytes colourTable;                  // raw entries
  Bytes gap;
  Bytes pixels;
  std::optional<std::uint32_t> dataOffset;
  // Exactly the first two characters are written, so the string needs at least two.
  const char* signature = "BM";
  // Words written into the information header at these offsets from its
  // start, over whatever was there (V5 colour-space fields, for example).
  std::vector<std::pair<std::size_t, std::uint32_t>> headerWords;
  Bytes trailer;  // after the pixels

  // Nothing is checked for consistency here, since the failure cases rely on fields that
  // contradict each other or the bytes that follow. The description itself stays unchanged, so a
  // test can compare the raster with its pixels afterwards.
  Bytes Build() const {
    Bytes out;
    // Low byte first, as the format stores its numbers. Bits above the sixteenth are dropped,
    // which is how a 32-bit width ends up in the 16-bit field of a core header.
    auto u16 = [&out](std::uint32_t v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    const bool core = headerSize == 12;
    // Masks behind a 40-byte header push the table and pixels back: three masks give 14 + 40 + 12
    // = 66 as the start of the colour table. In a longer header they are already counted in
    // headerSize, and adding them again would set the data offset too far.
    const std::size_t masksAfter = headerSize == 40 ? masks.size() * 4 : 0;
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + headerSize + masksAfter +
                                                            colourTable.size() + gap.size());
    out.push_back(static_cast<std::uint8_t>(signature[0]));
    out.push_back(static_cast<std::uint8_t>(signature[1]));
    // The file size and the reserved words stay zero in every file built here, and the tests still
    // expect the pictures to be read.
    u32(0);
    u32(0);
    u32(dataOffset.value_or(offset));
    u32(headerSize);
    if (core) {
      u16(static_cast<std::uint32_t>(width));
      u16(static_cast<std::uint32_t>(height));
      u16(planes);
      u16(bitCount);
    } else {
      u32(static_cast<std::uint32_t>(width));
      u32(static_cast<std::uint32_t>(height));
      u16(planes);
      u16(bitCount);
      u32(compression);
      u32(imageSize);
      u32(2835);
      u32(2835);
      u32(colorsUsed);
      u32(0);
      // Counts header bytes written so far. With headerSize 108 and four masks it reaches 56,
      // leaving 52 zero bytes to fill; with headerSize 48 and no masks there are 8, too few for
      // three masks.
      std::size_t written = 40;
      if (headerSize > 40) {
        for (std::uint32_t mask : masks) {
          u32(mask);
          written += 4;
        }
      }
      // A header too long for any file is written only as far as 1 KiB.
      const std::size_t wanted = std::min<std::size_t>(headerSize, 1024);
      // The comparison keeps the unsigned subtraction from wrapping. A headerSize of 20 still gets
      // the 40 bytes written above, so that file differs from a normal one in what it claims, not
      // in how much it holds.
      out.resize(out.size() + (wanted > written ? wanted - written : 0), 0);
      if (headerSize == 40) {
        for (std::uint32_t mask : masks) u32(mask);
      }
    }
    // Overwrites bytes in place, so it must run after the header is complete and before anything
    // is appended. Offsets count from byte 14 of the file, and at + 4 must not pass the header's
    // end, because out is indexed here and does not grow.
    for (const auto& [at, value] : headerWords) {
      for (std::size_t i = 0; i < 4; ++i) out[14 + at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    out.insert(out.end(), colourTable.begin(), colourTable.end());
    out.insert(out.end(), gap.begin(), gap.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  }
};

// Pixel bytes n, n+1, ... for `rows` rows of rowBytes each (padding included).
Bytes Counting(std::size_t rowBytes, int rows, std::uint8_t first = 1) {
  // Values wrap after 255. Starting at 1 makes the first bytes differ from the zeros that stand
  // for missing data, and a rising count shows a row that was shifted or swapped. Counting(12, 2)
  // gives 1 to 12 for the first row and 13 to 24 for the second.
  Bytes pixels(rowBytes * static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(first + i);
  return pixels;
}

// A colour table of n entries (blue, green, red[, 0]): entry i is (i, 2i, 3i).
Bytes Table(int entries, int entryBytes = 4) {
  // Each component is cut to a byte, so the pattern wraps for high indices: entry 255 is (255,
  // 254, 253), from 510 - 256 and 765 - 512.
  Bytes table;
  for (int i = 0; i < entries; ++i) {
    table.push_back(static_cast<std::uint8_t>(i));
    table.push_back(static_cast<std::uint8_t>(2 * i));
    table.push_back(static_cast<std::uint8_t>(3 * i));
    if (entryBytes == 4) table.push_back(0);
  }
  return table;
}

// An exception from the reader passes through to the test, so this is for files that are expected
// to read.
Bitmap Read(const Bytes& file) {
  TempFolder dir;
  WriteBytes(dir / "in.bmp", file);
  Bitmap bitmap(3, 3, TPixelFormat::pf24bit);  // something to be replaced
  ReadBitmapFile(dir / "in.bmp", bitmap);
  return bitmap;
}

// The raster's rows in memory order, as a file stores them.
Bytes MemoryRows(const Bitmap& bitmap) {
  // Row padding is included through RowBytes, so the result can be compared directly with
  // BmpFile::pixels. For a bottom-up raster of height 3 the order is ScanLine 2, 1, 0; a top-down
  // one is taken from 0 upwards.
  Bytes rows;
  for (int m = 0; m < bitmap.Height(); ++m) {
    const std::uint8_t* row = bitmap.ScanLine(bitmap.TopDown() ? m : bitmap.Height() - 1 - m);
    rows.insert(rows.end(), row, row + bitmap.RowBytes());
  }
  return rows;
}

// --- failures -----------------------------------------------------------------

struct FailureCase {
  const char* name;
  Bytes file;
  std::string message;  // what() exactly, or its start when it ends in "..."
};
// googletest finds this overload by argument-dependent lookup and prints the name; without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The change runs last, so it may replace or clear the pixels. A case that changes only the size
// or the bit count keeps the 24 bytes made for 4 x 2 pixels at 24 bits.
BmpFile With(std::function<void(BmpFile&)> change) {
  BmpFile file;
  file.pixels = Counting(12, 2);
  change(file);
  return file;
}
// Takes the file by value, so the caller's bytes stay whole. A size above the file's length would
// append zeros instead of cutting.
Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

const std::string kReadError = "Stream-Lesefehler";
const std::string kInvalid = "Bitmap ist ungültig";
const std::string kOwn = "Bitmap file: ...";

const FailureCase kFailureCases[] = {
    {"OneByte", Bytes{'B'}, kReadError},
    {"ThirteenBytes", Cut(With([](BmpFile&) {}).Build(), 13), kReadError},
    {"NotBm", With([](BmpFile& f) { f.signature = "MB"; }).Build(), kInvalid},
    {"HeaderCut", Cut(With([](BmpFile&) {}).Build(), 30), kReadError},
    {"HeaderLongerThanFile", With([](BmpFile& f) { f.headerSize = 0xFFFFFFF0; f.pixels.clear(); }).Build(), kReadError},
    {"HeaderOf20Bytes", With([](BmpFile& f) { f.headerSize = 20; }).Build(), kOwn},
    {"TwoPlanes", With([](BmpFile& f) { f.planes = 2; }).Build(), kInvalid},
    {"SevenBits", With([](BmpFile& f) { f.bitCount = 7; }).Build(), kInvalid},
    {"ZeroBits", With([](BmpFile& f) { f.bitCount = 0; }).Build(), kInvalid},
    {"BitFieldsAt24", With([](BmpFile& f) { f.compression = 3; }).Build(), kInvalid},
    {"WidthZero", With([](BmpFile& f) { f.width = 0; }).Build(), kInvalid},
    {"HeightZero", With([](BmpFile& f) { f.height = 0; }).Build(), kInvalid},
    {"WidthNegative", With([](BmpFile& f) { f.width = -4; }).Build(), kInvalid},
    {"HeightMostNegative", With([](BmpFile& f) { f.height = INT32_MIN; }).Build(), kInvalid},
    // The platform's text first, then the reason: the format, not damage.
    {"JpegCompression", With([](BmpFile& f) { f.compression = 4; }).Build(),
     kInvalid + " (its pixels are a JPEG picture, BI_JPEG: a form meant for printers, which this program does not read)"},
    {"PngCompression", With([](BmpFile& f) { f.compression = 5; }).Build(), kInvalid + " (its pixels are a PNG picture, BI_PNG..."},
    {"UnknownCompression", With([](BmpFile& f) { f.compression = 99; }).Build(), kInvalid},
    {"Rle8At4Bits", With([](BmpFile& f) { f.compression = 1; f.bitCount = 4; f.colourTable = Table(16); }).Build(), kInvalid},
    {"MasksCut", Cut(With([](BmpFile& f) { f.bitCount = 16; f.compression = 3; f.masks = {0xF800, 0x07E0, 0x001F}; f.pixels.clear(); }).Build(), 60), kReadError},
    {"ColourTableCut", Cut(With([](BmpFile& f) { f.bitCount = 8; f.colourTable = Table(256); }).Build(), 54 + 100), kReadError},
    {"ColourCountBeyondFile", With([](BmpFile& f) { f.bitCount = 8; f.colorsUsed = 0x40000000; }).Build(), kReadError},
    {"AlphaMasksCut", Cut(With([](BmpFile& f) { f.bitCount = 32; f.compression = 6; f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; f.pixels.clear(); }).Build(), 68), kReadError},
    {"AlphaBitFieldsAt24", With([](BmpFile& f) { f.compression = 6; f.masks = {0xFF0000, 0xFF00, 0xFF, 0}; }).Build(), kInvalid},
    {"BitFieldsWithoutMasks", With([](BmpFile& f) { f.headerSize = 48; f.bitCount = 16; f.compression = 3; }).Build(), kOwn},
    {"PixelCountOverflows", With([](BmpFile& f) { f.width = INT32_MAX; f.height = INT32_MAX; f.bitCount = 1; f.colourTable = Table(2); }).Build(), "Systemressourcen erschöpft."},
    {"AboveRasterLimit", With([](BmpFile& f) { f.width = 20000; f.height = -20000; }).Build(), "Systemressourcen erschöpft."},
    {"Rle8RunPastRow", With([](BmpFile& f) { f.bitCount = 8; f.compression = 1; f.colourTable = Table(256); f.pixels = {5, 1, 0, 1}; }).Build(), kOwn},
    {"Rle8LiteralPastRow", With([](BmpFile& f) { f.bitCount = 8; f.compression = 1; f.colourTable = Table(256); f.pixels = {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}; }).Build(), kOwn},
    {"Rle4RunPastPicture", With([](BmpFile& f) { f.bitCount = 4; f.compression = 2; f.colourTable = Table(16); f.pixels = {0, 2, 0, 3, 2, 0x12}; }).Build(), kOwn},
};

class BmpFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(BmpFailures, RaiseTheirMessageAndKeepTheTarget) {
  const FailureCase& c = GetParam();
  TempFolder dir;
  WriteBytes(dir / "bad.bmp", c.file);
  Bitmap target(3, 2, TPixelFormat::pf24bit);
  try {
    ReadBitmapFile(dir / "bad.bmp", target);
    FAIL() << "read without error";
  } catch (const Exception& error) {
    const std::string what = error.what();
    if (c.message.ends_with("...")) {
      EXPECT_TRUE(what.starts_with(c.message.substr(0, c.message.size() - 3))) << what;
      // The run names the file beside the message, once.
      EXPECT_EQ(what.find("bad.bmp"), std::string::npos) << what;
    } else {
      EXPECT_EQ(what, c.message);
    }
  }
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf24bit);
}

// The case names become parts of the test names, so they have to be unique within the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bmp, BmpFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No bytes at all count as a successful read that replaces the 3 x 3 target with an empty raster,
// whereas a single byte is a read error in kFailureCases.
TEST(BmpFile, EmptyFileGivesEmptyRaster) {
  const Bitmap bitmap = Read({});
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

TEST(BmpFile, MissingFileFailsToOpen) {
  TempFolder dir;
  Bitmap bitmap;
  try {
    ReadBitmapFile(dir / "none.bmp", bitmap);
    FAIL();
  } catch (const EFOpenError& error) {
    // The last part is the system's own text for ENOENT, so it is fetched rather than written out.
    // Catching EFOpenError fixes the type too: any other exception would escape and fail the test.
    EXPECT_EQ(error.what(), "Datei " + (dir / "none.bmp") + " kann nicht geöffnet werden. " +
                                SystemErrorText(ENOENT));
  }
}

// --- formats ------------------------------------------------------------------

struct FormatCase {
  const char* name;
  BmpFile file;
  TPixelFormat format;
  // Can differ from the bits stored per pixel: words of 16 bits with five bits per channel are
  // expected to give 15.
  int bitDepth;  // QueryBitDepth
  TColorMasks masks;
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The height may be negative for a top-down file, but the width must not be, as it is converted to
// an unsigned size. The change runs after the table and pixels are filled in, so it can replace
// either.
BmpFile Plain(std::uint16_t bitCount, std::int32_t width, std::int32_t height,
              std::function<void(BmpFile&)> change = {}) {
  BmpFile file;
  file.bitCount = bitCount;
  file.width = width;
  file.height = height;
  if (bitCount <= 8) file.colourTable = Table(1 << bitCount);
  // Rounds a row up to whole 32-bit units: 21 pixels of 1 bit give (21 + 31) / 32 * 4 = 4 bytes, 5
  // pixels of 8 bits give 71 / 32 * 4 = 8, and 3 pixels of 24 bits give 103 / 32 * 4 = 12. The
  // padding gets counting values too, which shows whether the reader keeps it.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  file.pixels = Counting(rowBytes, height < 0 ? -height : height);
  if (change) change(file);
  return file;
}

// The same 5-5-5 masks lead to two formats: a plain 16-bit file gives pf15bit, while one that
// spells the masks out as bit fields gives pfCustom, both with a depth of 15. Only the 5-6-5 masks
// give pf16bit. Cases of 8 bits and fewer leave the masks empty, because their palette is checked
// instead.
const FormatCase kFormatCases[] = {
    {"OneBit", Plain(1, 21, 3), TPixelFormat::pf1bit, 1, {}},
    {"FourBit", Plain(4, 5, 3), TPixelFormat::pf4bit, 4, {}},
    {"EightBit", Plain(8, 5, 3), TPixelFormat::pf8bit, 8, {}},
    {"SixteenBit", Plain(16, 3, 3), TPixelFormat::pf15bit, 15, {0x7C00, 0x03E0, 0x001F}},
    {"SixteenBitFields565", Plain(16, 3, 3, [](BmpFile& f) { f.compression = 3; f.masks = {0xF800, 0x07E0, 0x001F}; }),
     TPixelFormat::pf16bit, 16, {0xF800, 0x07E0, 0x001F}},
    {"SixteenBitFields555", Plain(16, 3, 3, [](BmpFile& f) { f.compression = 3; f.masks = {0x7C00, 0x03E0, 0x001F}; }),
     TPixelFormat::pfCustom, 15, {0x7C00, 0x03E0, 0x001F}},
    // An alpha mask beside them changes nothing.
    {"SixteenBitAlphaFields555", Plain(16, 3, 3, [](BmpFile& f) { f.headerSize = 108; f.compression = 6; f.masks = {0x7C00, 0x03E0, 0x001F, 0x8000}; }),
     TPixelFormat::pfCustom, 15, {0x7C00, 0x03E0, 0x001F}},
    {"TwentyFourBit", Plain(24, 3, 3), TPixelFormat::pf24bit, 24, {0xFF0000, 0xFF00, 0xFF}},
    {"TwentyFourBitTopDown", Plain(24, 3, -3), TPixelFormat::pf24bit, 24, {0xFF0000, 0xFF00, 0xFF}},
    {"ThirtyTwoBit", Plain(32, 3, 3), TPixelFormat::pf32bit, 32, {0xFF0000, 0xFF00, 0xFF}},
    {"V4HeaderMasksInside", Plain(16, 3, 3, [](BmpFile& f) { f.headerSize = 108; f.compression = 3; f.masks = {0xF800, 0x07E0, 0x001F}; }),
     TPixelFormat::pf16bit, 16, {0xF800, 0x07E0, 0x001F}},
    {"OS2CoreTwentyFourBit", Plain(24, 3, 3, [](BmpFile& f) { f.headerSize = 12; }), TPixelFormat::pf24bit, 24, {0xFF0000, 0xFF00, 0xFF}},
};

class BmpFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(BmpFormats, GiveTheirRasterWithTheFileRows) {
  const FormatCase& c = GetParam();
  const Bitmap bitmap = Read(c.file.Build());
  ASSERT_EQ(bitmap.PixelFormat(), c.format);
  EXPECT_EQ(QueryBitDepth(bitmap), c.bitDepth);
  EXPECT_EQ(bitmap.Width(), c.file.width);
  EXPECT_EQ(bitmap.Height(), std::abs(c.file.height));
  EXPECT_EQ(bitmap.TopDown(), c.file.height < 0);
  if (c.file.bitCount > 8) {
    EXPECT_EQ(bitmap.DibDescription()->masks, c.masks);
  } else {
    EXPECT_EQ(bitmap.Palette().size(), std::size_t{1} << c.file.bitCount);
  }
  // These formats are taken over without conversion, so the raster must equal the file's pixel
  // bytes, padding included, in the order they were stored.
  EXPECT_EQ(MemoryRows(bitmap), c.file.pixels);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpFormats, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpFile, TopDownReadsAsItsBottomUpTwin) {
  BmpFile bottomUp = Plain(24, 3, 2);
  BmpFile topDown = Plain(24, 3, -2);
  // The same picture: the top row comes first in the top-down file.
  topDown.pixels = Bytes(bottomUp.pixels.begin() + 12, bottomUp.pixels.end());
  // Swaps the two 12-byte rows, so the top-down file starts with bytes 13 to 24 and goes on with 1
  // to 12.
  topDown.pixels.insert(topDown.pixels.end(), bottomUp.pixels.begin(), bottomUp.pixels.begin() + 12);
  const Bitmap a = Read(bottomUp.Build());
  const Bitmap b = Read(topDown.Build());
  for (int y = 0; y < 2; ++y) {
    // Compares just the 9 colour bytes of three pixels, leaving out the 3 bytes of padding behind
    // them.
    EXPECT_EQ(Bytes(a.ScanLine(y), a.ScanLine(y) + 9), Bytes(b.ScanLine(y), b.ScanLine(y) + 9)) << y;
  }
  EXPECT_EQ(a.ScanLine(0)[0], 13);  // the file's second row is the top one
}

// --- colour tables and where the pixels start -------------------------------------

TEST(BmpFile, ColourCountDecidesTheTable) {
  const Bitmap all = Read(Plain(8, 4, 2).Build());
  EXPECT_EQ(all.Palette().size(), 256u);
  EXPECT_EQ(all.Palette()[255], (TPaletteEntry{255, 254, 253, 0}));

  // With the count taken from the header, the pixels are expected at 54 + 20 * 4 = 134. Reading a
  // full table of 256 entries would swallow them.
  const Bitmap twenty = Read(Plain(8, 4, 2, [](BmpFile& f) {
    f.colorsUsed = 20;
    f.colourTable = Table(20);
    f.dataOffset = 0;  // not usable: the pixels follow the 20 entries
  }).Build());
  EXPECT_EQ(twenty.Palette().size(), 20u);
  EXPECT_EQ(twenty.Palette()[19], (TPaletteEntry{19, 38, 57, 0}));
  EXPECT_EQ(MemoryRows(twenty), Counting(4, 2));

  // A longer table than the format holds is skipped over, its head kept.
  const Bitmap long_ = Read(Plain(4, 8, 2, [](BmpFile& f) { f.colorsUsed = 300; f.colourTable = Table(300); }).Build());
  // A 4-bit format holds 16 colours, yet all 300 entries, 1200 bytes, lie before the pixels at
  // 1254. Stopping after 16 entries without skipping the rest would put table bytes into the
  // raster.
  EXPECT_EQ(long_.Palette().size(), 16u);
  EXPECT_EQ(MemoryRows(long_), Counting(4, 2));
}

// Core table entries are three bytes long, so the pixels start at 14 + 12 + 768 = 794. Equal
// palettes also show that the fourth component, absent from the core file, comes out as the zero
// that the Windows table stores.
TEST(BmpFile, CoreHeaderReadsLikeTheWindowsHeader) {
  const BmpFile windows = Plain(8, 5, 3);
  const BmpFile core = Plain(8, 5, 3, [](BmpFile& f) {
    f.headerSize = 12;
    f.colourTable = Table(256, 3);
  });
  const Bitmap a = Read(windows.Build());
  const Bitmap b = Read(core.Build());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(a.Palette(), b.Palette());
  EXPECT_EQ(MemoryRows(a), MemoryRows(b));
}

TEST(BmpFile, PixelsStartAtTheDataOffsetWhenItIsPastTheTable) {
  const Bytes gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  struct OffsetCase {
    const char* name;
    std::optional<std::uint32_t> offset;  // none: the true one, past the gap
    Bytes gap;
    Bytes firstBytes;
  };
  // The header ends at 54 and there is no table. The true offset behind the gap is 60 and is
  // followed; 20 lies inside the header and 5000 past the 78 bytes of the file, so both fall back
  // to 54. In the last case 54 is given although a gap follows, and the gap's bytes are then read
  // as pixels.
  const OffsetCase cases[] = {
      {"PastAGap", std::nullopt, gap, {1, 2, 3}},
      {"BeforeTheTableEnd", 20, {}, {1, 2, 3}},
      {"BeyondTheFile", 5000, {}, {1, 2, 3}},
      {"AtTheTableEndWithAGapAfter", 54, gap, {0xEE, 0xEE, 0xEE}},
  };
  for (const OffsetCase& c : cases) {
    BmpFile file = Plain(24, 4, 2);
    file.gap = c.gap;
    file.dataOffset = c.offset;
    const Bytes rows = MemoryRows(Read(file.Build()));
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 3), c.firstBytes) << c.name;
  }
}

TEST(BmpFile, ShortPixelArrayLeavesZeros) {
  for (const std::int32_t height : {3, -3}) {
    BmpFile file = Plain(24, 4, height);
    // The picture needs 36 bytes and the file holds 17, so the remaining 19 are expected as zeros
    // rather than an error or leftovers of the old raster.
    file.pixels.resize(12 + 5);  // one row and five bytes
    const Bitmap bitmap = Read(file.Build());
    Bytes expected = file.pixels;
    expected.resize(36, 0);
    EXPECT_EQ(MemoryRows(bitmap), expected) << height;
    // Bottom-up, the missing rows are the top ones.
    const int lastStored = height > 0 ? 2 : 0;
    EXPECT_EQ(bitmap.ScanLine(lastStored)[0], 1) << height;
  }
}

// A file whose pixels end before the picture does reads as the platform
// reads it and says that it is damaged, through the reader's Damage() too;
// so does run-length data that stops before its end-of-picture code. A
// whole file, and one whose image size field asks for less than the
// picture, are not damaged.
TEST(BmpFile, PixelsThatEndEarlySayTheFileIsDamaged) {
  BmpFile cut = Plain(24, 4, 3);
  cut.pixels.resize(12 + 5);
  BmpFile smallImageSize = Plain(24, 4, 2);
  smallImageSize.imageSize = 12;
  BmpFile rleWhole;
  rleWhole.bitCount = 8;
  rleWhole.compression = 1;
  rleWhole.width = 4;
  rleWhole.height = 2;
  rleWhole.colourTable = Table(3);
  rleWhole.pixels = {4, 2, 0, 0, 4, 1, 0, 1};
  BmpFile rleCut = rleWhole;
  rleCut.pixels.resize(5);
  const struct {
    const char* name;
    Bytes file;
    bool damaged;
  } cases[] = {{"whole", Plain(24, 4, 3).Build(), false},
               {"cut in its pixels", cut.Build(), true},
               {"image size of one row", smallImageSize.Build(), false},
               {"run-length, whole", rleWhole.Build(), false},
               {"run-length, cut", rleCut.Build(), true}};
  for (const auto& c : cases) {
    TempFolder dir;
    WriteBytes(dir / "in.bmp", c.file);
    Bitmap bitmap;
    std::vector<std::uint8_t> profile;
    std::string damage = "left from before";
    ReadBitmapFile(dir / "in.bmp", bitmap, profile, damage);
    EXPECT_EQ(damage, c.damaged ? "Bitmap file: its pixel data ends before the picture does" : "") << c.name;
    const std::unique_ptr<TPictureReader> reader = MakeBitmapReader();
    reader->Open(dir / "in.bmp");
    EXPECT_EQ(reader->Damage(), damage) << c.name;
  }
}

TEST(BmpFile, ImageSizeFieldCountsButNeverOverflowsTheRaster) {
  BmpFile small = Plain(24, 4, 2);
  // The file holds both rows, but the field limits the reading to 12 bytes and the second row
  // stays zero. Elsewhere the field is left at 0, which does not limit anything.
  small.imageSize = 12;  // only the first row
  EXPECT_EQ(MemoryRows(Read(small.Build())), [] { Bytes b = Counting(12, 1); b.resize(24, 0); return b; }());

  BmpFile large = Plain(24, 4, 2);
  // Claims more than the 100 bytes stored, and far more than the 24 the raster has room for; just
  // the first 24 may arrive.
  large.imageSize = 1000;
  large.pixels.resize(100, 0x77);
  EXPECT_EQ(MemoryRows(Read(large.Build())), Bytes(large.pixels.begin(), large.pixels.begin() + 24));
}

// --- run-length files -------------------------------------------------------------

// The 24-bit colour of palette entry i of Table(): blue i, green 2i, red 3i.
Bytes Colour(int index) {
  // Must follow the same pattern as Table, including its wrap at 256, or the run-length
  // expectations no longer match their palettes.
  return {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(2 * index),
          static_cast<std::uint8_t>(3 * index)};
}
const Bytes kBlack = {0, 0, 0};

// Rows of a 24-bit expansion in file order, from palette indices (-1: black).
Bytes ExpectedRows(const std::vector<std::vector<int>>& rows) {
  Bytes out;
  for (const auto& row : rows) {
    Bytes line;
    for (int index : row) {
      const Bytes c = index < 0 ? kBlack : Colour(index);
      line.insert(line.end(), c.begin(), c.end());
    }
    // Expanded rows are padded with zeros to a multiple of four: six pixels take 18 bytes and
    // become 20, five take 15 and become 16.
    line.resize((line.size() + 3) / 4 * 4, 0);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

TEST(BmpFile, Rle8ExpandsRunsLiteralsAndDeltas) {
  BmpFile file;
  file.bitCount = 8;
  file.compression = 1;
  file.width = 6;
  file.height = 4;
  file.colourTable = Table(256);
  file.pixels = {
      3, 10,             // 10 10 10
      0, 3, 20, 21, 22, 0,  // literal of three, padded
      0, 0,              // end of line
      0, 2, 2, 1,        // delta: right 2, up 1 (to row 2)
      2, 30,             // 30 30 at x 2, 3
      0, 0,              // end of line (row 3)
      6, 40,             // a full row
      0, 1,              // end of picture
      9, 9,              // ignored
  };
  const Bitmap bitmap = Read(file.Build());
  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  // The end of line puts the position at the start of row 1, and the delta moves it to x 2 in row
  // 2, so row 1 is never written and stays black. The list runs from the bottom row up, since the
  // height is positive.
  EXPECT_EQ(MemoryRows(bitmap), ExpectedRows({{10, 10, 10, 20, 21, 22},
                                              {-1, -1, -1, -1, -1, -1},
                                              {-1, -1, 30, 30, -1, -1},
                                              {40, 40, 40, 40, 40, 40}}));
}

TEST(BmpFile, Rle4ExpandsAlternatingRunsAndOddLiterals) {
  BmpFile file;
  file.bitCount = 4;
  file.compression = 2;
  file.width = 5;
  file.height = -2;  // top-down: the first row stored is the top one
  file.colourTable = Table(16);
  // No image size: the data runs to the end of the file, although it is
  // longer than the 8 bytes the picture would take uncompressed.
  file.pixels = {
      5, 0x12,           // 1 2 1 2 1
      0, 0,              // end of line
      0, 3, 0x34, 0x50,  // literal 3 4 5: two bytes, already 16-bit aligned
      2, 0x77,           // 7 7
  };
  // A run takes its two nibbles in turn, high one first, so 0x12 over five pixels ends on 1. The
  // literal of three uses the high nibble of its second byte and ignores the low one. The data
  // stops without an end-of-picture mark, which is accepted.
  const Bitmap bitmap = Read(file.Build());
  EXPECT_TRUE(bitmap.TopDown());
  EXPECT_EQ(MemoryRows(bitmap), ExpectedRows({{1, 2, 1, 2, 1}, {3, 4, 5, 7, 7}}));
  EXPECT_EQ(Bytes(bitmap.ScanLine(0), bitmap.ScanLine(0) + 3), Colour(1));
}

TEST(BmpFile, RunLengthDataEndingEarlyLeavesBlack) {
  BmpFile file;
  file.bitCount = 8;
  file.compression = 1;
  file.width = 3;
  file.height = 2;
  file.colourTable = Table(256);
  file.pixels = {2, 7, 0, 5, 1};  // a literal of five, cut after its first byte
  // After the run of two only one pixel is left in the row, so a complete literal of five would be
  // refused as running past it. Here the data ends first: the one byte present is drawn and the
  // read succeeds.
  EXPECT_EQ(MemoryRows(Read(file.Build())), ExpectedRows({{7, 7, 1}, {-1, -1, -1}}));
}

// --- bit fields -------------------------------------------------------------------

// A bit-field file whose pixels, top row first, are the given words of
// bitCount bits; rows are stored in the order the height's sign says.
BmpFile BitFields(std::uint16_t bitCount, std::int32_t width, std::int32_t height,
                  std::vector<std::uint32_t> masks, const std::vector<std::uint32_t>& words,
                  std::function<void(BmpFile&)> change = {}) {
  // The list of words must hold width * |height| entries, as they are looked up by y * width + x
  // without a check. The change comes after the pixels are laid out, so it may shorten them or
  // switch the header and compression.
  BmpFile file;
  file.bitCount = bitCount;
  file.compression = 3;
  file.width = width;
  file.height = height;
  file.masks = std::move(masks);
  const int rows = std::abs(height);
  const std::size_t pixelBytes = bitCount / 8u;
  // Rows are padded to four bytes: three 16-bit pixels take 6 bytes and are stored as 8.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * pixelBytes + 3) / 4 * 4;
  for (int m = 0; m < rows; ++m) {
    const int y = height < 0 ? m : rows - 1 - m;  // the picture row stored m-th
    Bytes row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      for (std::size_t i = 0; i < pixelBytes; ++i) {
        // Splits the word low byte first, so the 32-bit word 0x11223344 is stored as 44 33 22 11.
        row[x * pixelBytes + i] = static_cast<std::uint8_t>(words[static_cast<std::size_t>(y * width + x)] >> (8 * i));
      }
    }
    file.pixels.insert(file.pixels.end(), row.begin(), row.end());
  }
  if (change) change(file);
  return file;
}

// The colours of a 24-bit raster as 0xRRGGBB, top row first.
std::vector<std::uint32_t> Colours(const Bitmap& bitmap) {
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The raster keeps blue, green and red in that order, so red is the third byte. This only
      // holds for a 24-bit raster, which is why the tests assert the format before calling it.
      colours.push_back(static_cast<std::uint32_t>(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x]);
    }
  }
  return colours;
}

struct BitFieldCase {
  const char* name;
  BmpFile file;
  std::vector<std::uint32_t> colours;  // 0xRRGGBB, top row first
};
void PrintTo(const BitFieldCase& c, std::ostream* out) { *out << c.name; }

// Traced by hand, 0xF823 with blue in the high bits has red 3, green 1 and blue 31, giving 25, 4
// and 255, or 0x1904FF. With masks of 2, 3 and 1 bits, 0xFFE7 has red 2 of 3, green 3 of 7 and
// blue 1 of 1, giving 170, 109 and 255; its bits above the masks are ignored. In the 10-bit case
// 511 gives 127 while 512 would give 128, so the rounding has to be exact.
const BitFieldCase kBitFieldCases[] = {
    // Each channel scales as round(v * 255 / max): 5-bit 3 gives 25 (bit
    // repetition would give 24), 10-bit 3 gives 1 (a shift would give 0).
    {"ThirtyTwoBitsPlainMasks", BitFields(32, 3, 1, {0xFF0000, 0xFF00, 0xFF}, {0xAA123456, 0x00FFFFFF, 0x01000000}),
     {0x123456, 0xFFFFFF, 0x000000}},
    {"ThirtyTwoBitsMasksHighInV5", BitFields(32, 2, 2, {0xFF00, 0xFF0000, 0xFF000000}, {0x11223344, 0x000000FF, 0xFFFFFF00, 0x80402000},
                                             [](BmpFile& f) { f.headerSize = 124; }),
     {0x332211, 0x000000, 0xFFFFFF, 0x204080}},
    {"TopDownRowsStayInPlace", BitFields(32, 2, -2, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4}), {1, 2, 3, 4}},
    {"AlphaMaskAfterAnInfoHeaderIsSkipped",
     BitFields(32, 2, 1, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x7F102030, 0xFF405060}, [](BmpFile& f) { f.compression = 6; }),
     {0x102030, 0x405060}},
    {"AlphaMaskOverlappingTheColoursIsIgnored",
     BitFields(32, 2, 1, {0xFF0000, 0xFF00, 0xFF, 0xFFFFFFFF}, {0x00102030, 0xFF405060},
               [](BmpFile& f) { f.headerSize = 124; f.compression = 6; }),
     {0x102030, 0x405060}},
    {"SixteenBits4444", BitFields(16, 3, 1, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0xF123, 0x0FFF, 0x0F07},
                                  [](BmpFile& f) { f.headerSize = 108; }),
     {0x112233, 0xFFFFFF, 0xFF0077}},
    {"SixteenBits565BlueHigh", BitFields(16, 3, 1, {0x001F, 0x07E0, 0xF800}, {0xF823, 0x0000, 0xFFFF}),
     {0x1904FF, 0x000000, 0xFFFFFF}},
    {"SixteenBits231", BitFields(16, 4, 1, {0x0030, 0x000E, 0x0001}, {0xFFE7, 0x0010, 0x0008, 0x003F}),
     {0xAA6DFF, 0x550000, 0x009200, 0xFFFFFF}},
    {"TenTenTenTwo", BitFields(32, 3, 1, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                               {0xFFF00C02, 3u << 20 | 512u << 10 | 511u, 600u << 20 | 1023u},
                               [](BmpFile& f) { f.headerSize = 124; f.compression = 6; }),
     {0xFF0100, 0x01807F, 0x9600FF}},
    // Twenty bits: 2056 * 255 / 1048575 is just below one half, 2057 just above.
    {"TwentyBitChannel", BitFields(32, 3, 1, {0xFFFFF000, 0x00000FC0, 0x0000003F}, {2056u << 12, 2057u << 12, 0xFFFFFFFF}),
     {0x000000, 0x010000, 0xFFFFFF}},
    // Pixels the file lacks are black; a pixel cut in two keeps its bytes.
    {"ShortPixelArray", BitFields(32, 3, 1, {0xFF0000, 0xFF00, 0xFF}, {0x112233, 0x445566, 0x778899},
                                  [](BmpFile& f) { f.pixels.resize(6); }),
     {0x112233, 0x005566, 0x000000}},
};

class BmpBitFields : public testing::TestWithParam<BitFieldCase> {};

TEST_P(BmpBitFields, GiveTwentyFourBitsScaledPerChannel) {
  const BitFieldCase& c = GetParam();
  const Bitmap bitmap = Read(c.file.Build());
  // Apart from the layouts in kFormatCases, bit fields are converted to 24 bits, even when the
  // masks are those of an ordinary 32-bit pixel.
  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(bitmap.Width(), c.file.width);
  EXPECT_EQ(bitmap.Height(), std::abs(c.file.height));
  EXPECT_EQ(bitmap.TopDown(), c.file.height < 0);
  EXPECT_EQ(Colours(bitmap), c.colours);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpBitFields, testing::ValuesIn(kBitFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpFile, BadColourMasksAreRefusedByName) {
  struct MaskCase {
    std::uint16_t bitCount;
    std::vector<std::uint32_t> masks;
    std::string fault;
  };
  const MaskCase cases[] = {
      {32, {0, 0xFF00, 0xFF}, "red mask 0x00000000 is empty: the channel has no bits"},
      {16, {0x7C00, 0x03E0, 0}, "blue mask 0x0000 is empty: the channel has no bits"},
      {32, {0xFF0000, 0xF0F0, 0xF}, "green mask 0x0000F0F0 has gaps between its bits"},
      {16, {0xF800, 0x07E0, 0x07FF}, "green mask 0x07E0 overlaps the blue mask 0x07FF"},
      {32, {0xFFFF00, 0xFF00, 0xFF}, "red mask 0x00FFFF00 overlaps the green mask 0x0000FF00"},
      {16, {0x1F0000, 0x07E0, 0x001F}, "red mask 0x001F0000 has bits outside the 16 bits of a pixel"},
  };
  for (const MaskCase& c : cases) {
    TempFolder dir;
    const std::string path = dir / "masks.bmp";
    WriteBytes(path, BitFields(c.bitCount, 2, 1, c.masks, {0, 0}).Build());
    Bitmap target(3, 2, TPixelFormat::pf24bit);
    try {
      ReadBitmapFile(path, target);
      ADD_FAILURE() << c.fault << ": read without error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_EQ(std::string(error.what()), "Bitmap file: " + c.fault);
    }
    EXPECT_EQ(target.Width(), 3);
  }
}

TEST(BmpFile, FilesOfAnotherWriterWithBitFields) {
  // Written by ImageMagick 6 (`convert`, its default V5 output and
  // -define bmp:subtype=ARGB4444) from a 5 x 3 picture whose channels are
  // multiples of 17, so that four bits hold them exactly.
  const std::vector<std::uint32_t> picture = {
      0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0x778899, 0xFFFFFF, 0x000000, 0x3355EE,
      0xCC6611, 0x444444, 0xAABBCC, 0xDD2288, 0x669933, 0x22EE77, 0x991155};
  // The files store the same picture in different layouts and must all give these colours. The
  // profile vector starts filled, so a file without a profile has to clear it.
  for (const char* name : {"v5-argb4444.bmp", "v5-bgra32-fields.bmp", "v5-rgb24-srgb-profile.bmp"}) {
    Bitmap bitmap;
    std::vector<std::uint8_t> profile = {1, 2, 3};
    ReadBitmapFile(std::string(QUORVEL_TEST_DATA_DIR "/bmp/") + name, bitmap, profile);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit) << name;
    EXPECT_EQ(Colours(bitmap), picture) << name;
    if (std::string(name) != "v5-rgb24-srgb-profile.bmp") {
      EXPECT_TRUE(profile.empty()) << name;
      continue;
    }
    // The sRGB profile of Little CMS that the picture carried, 588 bytes.
    ASSERT_EQ(profile.size(), 588u);
    // An ICC profile begins with its own size, high byte first: 0x024C is 588.
    EXPECT_EQ(Bytes(profile.begin(), profile.begin() + 4), (Bytes{0, 0, 0x02, 0x4C}));
    EXPECT_EQ(std::string(profile.begin() + 36, profile.begin() + 40), "acsp");
  }
}

// --- short colour tables ------------------------------------------------------

TEST(BmpFile, DataOffsetInsideTheImpliedColourTableEndsIt) {
  // 16 core entries before an 8-bit picture of 4 x 2: a 256-entry table
  // would run past the end of the file.
  const BmpFile shortCore = Plain(8, 4, 2, [](BmpFile& f) {
    // The data offset is 14 + 12 + 48 = 74, which leaves room for (74 - 26) / 3 = 16 entries; that
    // bound decides the table's length, since a core header has no count field.
    f.headerSize = 12;
    f.colourTable = Table(16, 3);
    f.pixels = {0, 1, 2, 15, 4, 5, 6, 7};
  });
  const Bitmap core = Read(shortCore.Build());
  ASSERT_EQ(core.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(core.Palette().size(), 16u);
  EXPECT_EQ(core.Palette()[15], (TPaletteEntry{15, 30, 45, 0}));
  EXPECT_EQ(MemoryRows(core), shortCore.pixels);

  // Windows header, 4 bits, 5 entries and the count field left at 0.
  const BmpFile shortWindows = Plain(4, 8, 2, [](BmpFile& f) { f.colourTable = Table(5); });
  // The same bound with four-byte entries: the offset is 54 + 20 = 74, and (74 - 54) / 4 = 5.
  const Bitmap windows = Read(shortWindows.Build());
  ASSERT_EQ(windows.Palette().size(), 5u);
  EXPECT_EQ(windows.Palette()[4], (TPaletteEntry{4, 8, 12, 0}));
  EXPECT_EQ(MemoryRows(windows), shortWindows.pixels);

  // Run-length data takes its colours from the short table too.
  BmpFile rle;
  rle.bitCount = 8;
  rle.compression = 1;
  rle.width = 4;
  rle.height = 1;
  rle.colourTable = Table(3);
  rle.pixels = {2, 2, 2, 1, 0, 1};
  EXPECT_EQ(MemoryRows(Read(rle.Build())), ExpectedRows({{2, 2, 1, 1}}));

  // An offset at the start of the table names none; the full table is read.
  const BmpFile atTableStart = Plain(8, 4, 2, [](BmpFile& f) { f.dataOffset = 54; });
  // Taken literally, an offset of 54 would leave a table of no entries. It is disregarded instead,
  // and the pixels are found behind all 256 entries, at 54 + 1024 = 1078.
  const Bitmap full = Read(atTableStart.Build());
  EXPECT_EQ(full.Palette().size(), 256u);
  EXPECT_EQ(MemoryRows(full), atTableStart.pixels);
}

// --- colour profiles ----------------------------------------------------------------

// Something shaped like an ICC profile: a 128-byte header with "acsp" at 36.
Bytes FakeProfile(std::size_t size) {
  // The size must be at least 40, or the signature would be copied past the end. The other bytes
  // only form a pattern that shows a shifted or shortened copy.
  Bytes profile(size);
  for (std::size_t i = 0; i < size; ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
  std::memcpy(profile.data() + 36, "acsp", 4);
  return profile;
}

constexpr std::uint32_t kEmbedded = 0x4D424544;  // 'MBED'

// A 24-bit V5 file whose profile follows the pixels, with the V5 fields as given.
BmpFile WithProfile(std::uint32_t colourSpace, const Bytes& profile, std::optional<std::uint32_t> offset = {},
                    std::optional<std::uint32_t> size = {}) {
  BmpFile file = Plain(24, 4, 2);
  file.headerSize = 124;
  file.trailer = profile;
  // The profile's offset counts from the start of the information header, not of the file: 124 +
  // 24 = 148, which is byte 162 of the file. The sum assumes no colour table and no gap.
  const auto trueOffset = static_cast<std::uint32_t>(124 + file.pixels.size());
  // The colour space has to stay the first word, because the V4Header case keeps that one and
  // drops the two after it.
  file.headerWords = {{56, colourSpace},
                      {112, offset.value_or(trueOffset)},
                      {116, size.value_or(static_cast<std::uint32_t>(profile.size()))}};
  return file;
}

std::vector<std::uint8_t> ProfileOf(const Bytes& file, Bitmap* picture = nullptr) {
  TempFolder dir;
  WriteBytes(dir / "in.bmp", file);
  Bitmap bitmap;
  std::vector<std::uint8_t> profile = {9, 9, 9};  // something to be replaced
  ReadBitmapFile(dir / "in.bmp", bitmap, profile);
  // Handed over only after a successful read; an exception leaves the caller's picture as it was.
  if (picture != nullptr) *picture = bitmap;
  return profile;
}

TEST(BmpFile, EmbeddedProfileIsHandedOutWhole) {
  const Bytes profile = FakeProfile(300);
  Bitmap picture;
  EXPECT_EQ(ProfileOf(WithProfile(kEmbedded, profile).Build(), &picture), profile);
  // The profile behind the pixels must not leak into the raster, which has to match the same
  // picture without one.
  EXPECT_EQ(MemoryRows(picture), Plain(24, 4, 2).pixels);
  EXPECT_TRUE(ProfileOf(Plain(24, 4, 2).Build()).empty());
  EXPECT_TRUE(ProfileOf({}).empty());
}

TEST(BmpFile, ProfileThatCannotBeTrustedIsDroppedAndThePictureReads) {
  const Bytes profile = FakeProfile(200);
  // Comes to 14 + 124 + 24 + 200 = 362. Used as a profile offset it points 14 bytes past the end,
  // as offsets count from the information header.
  const std::uint32_t fileSize = static_cast<std::uint32_t>(WithProfile(kEmbedded, profile).Build().size());
  struct DropCase {
    const char* name;
    BmpFile file;
  };
  // Each case spoils one condition. 0xFFFFFFF8 plus the 14 bytes of the file header wraps to 6 in
  // 32 bits and would look like a place inside the file. A size of 201 is one more than is there,
  // and 127 one less than a profile header. The V4 case cuts the words for offsets 112 and 116,
  // which lie beyond its 108 bytes and would make Build write out of range.
  const DropCase cases[] = {
      {"ColourSpaceSRGB", WithProfile(0x73524742, profile)},
      {"LinkedProfile", WithProfile(0x4C494E4B, profile)},
      {"V4Header", [&] { BmpFile f = WithProfile(kEmbedded, profile); f.headerSize = 108; f.headerWords.resize(1); return f; }()},
      {"OffsetBeyondFile", WithProfile(kEmbedded, profile, fileSize)},
      {"OffsetWraps", WithProfile(kEmbedded, profile, 0xFFFFFFF8)},
      {"SizeBeyondFile", WithProfile(kEmbedded, profile, {}, 201)},
      {"SizeHuge", WithProfile(kEmbedded, profile, {}, 0xFFFFFFFF)},
      {"SizeZero", WithProfile(kEmbedded, profile, {}, 0)},
      {"ShorterThanAProfileHeader", WithProfile(kEmbedded, FakeProfile(127))},
      {"NoProfileSignature", WithProfile(kEmbedded, Bytes(200, 0x41))},
  };
  for (const DropCase& c : cases) {
    Bitmap picture;
    // A bad profile costs only the profile: the read must not throw, the prefilled vector must
    // come back empty and the pixels must be intact.
    EXPECT_TRUE(ProfileOf(c.file.Build(), &picture).empty()) << c.name;
    EXPECT_EQ(MemoryRows(picture), Plain(24, 4, 2).pixels) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
