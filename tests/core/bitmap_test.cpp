/*
 * Exercises an in-memory raster: the bit depth its format counts as, how its rows are laid out and
 * addressed, which sizes and formats it refuses, and the colours that come out when its pixel
 * format changes. The conversion tests write raw bytes through ScanLine, change the format and
 * read the result with Rgb24 once the raster has 24 bits a pixel. Several refusals are followed by
 * a look at the old size or format, which must survive them.
 */
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"

namespace quorvel {
namespace {

Bitmap CustomRaster(int bitCount, TColorMasks masks) {
  Bitmap bitmap;
  bitmap.SetCustomFormat(bitCount, masks);
  bitmap.SetSize(2, 2);
  return bitmap;
}

Bitmap Sized(TPixelFormat format, int width = 2, int height = 2) { return Bitmap(width, height, format); }

// A depth of 0 stands for a raster that is not processed: its format is not supported or it has no
// pixels.
struct DepthCase {
  const char* name;
  Bitmap bitmap;
  int depth;
};

// Custom 16-bit rasters are told apart by their masks: 0x03E0 has five green bits, so 5 + 5 + 5
// gives 15, while 0x07E0 has six and gives 16. The 4-4-4 masks match neither and give 0.
TEST(QueryBitDepth, TellsTheFormatsTheEngineProcesses) {
  const DepthCase cases[] = {
      {"15bit", Sized(TPixelFormat::pf15bit), 15},
      {"custom555", CustomRaster(16, {0x7C00, 0x03E0, 0x001F}), 15},
      {"16bit", Sized(TPixelFormat::pf16bit), 16},
      {"custom565", CustomRaster(16, {0xF800, 0x07E0, 0x001F}), 16},
      {"custom444", CustomRaster(16, {0x0F00, 0x00F0, 0x000F}), 0},
      {"24bit", Sized(TPixelFormat::pf24bit), 24},
      {"32bit", Sized(TPixelFormat::pf32bit), 32},
      {"custom32", CustomRaster(32, {0xFF, 0xFF00, 0xFF0000}), 32},
      {"8bit", Sized(TPixelFormat::pf8bit), 8},
      {"1bit", Sized(TPixelFormat::pf1bit), 1},
      {"device", Sized(TPixelFormat::pfDevice), 0},
      {"width0", Sized(TPixelFormat::pf24bit, 0, 5), 0},
      {"height0", Sized(TPixelFormat::pf24bit, 5, 0), 0},
  };
  for (const DepthCase& c : cases) EXPECT_EQ(QueryBitDepth(c.bitmap), c.depth) << c.name;
}

TEST(Bitmap, FreshRasterHasEveryBitSet) {
  const Bitmap bitmap(3, 2, TPixelFormat::pf24bit);
  EXPECT_EQ(bitmap.RowBytes(), 12u);  // 9 bytes padded to 4
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bitmap.ScanLine(y)[i], 255) << y << "," << i;
  }
}

TEST(Bitmap, RowsAreAddressedFromTheTopWhateverTheMemoryOrder) {
  Bitmap bitmap(2, 3, TPixelFormat::pf8bit);
  // Row y is marked with 10 * y (0, 10, 20), so a row that ends up in the wrong place shows.
  for (int y = 0; y < 3; ++y) bitmap.ScanLine(y)[0] = static_cast<std::uint8_t>(10 * y);
  EXPECT_LT(bitmap.RowStride(), 0);  // bottom-up by default
  EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), bitmap.RowStride());

  // Changing the memory order must move the rows too, or ScanLine(0) would now find the 20 of the
  // last row.
  bitmap.SetTopDown(true);
  EXPECT_EQ(bitmap.RowStride(), 4);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(bitmap.ScanLine(y)[0], 10 * y);
}

TEST(Bitmap, RowOutsideThePictureIsRefused) {
  Bitmap bitmap(2, 2, TPixelFormat::pf24bit);
  for (int y : {-1, 2}) {
    try {
      bitmap.ScanLine(y);
      FAIL() << y;
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), "Bereichsüberschreitung bei Zeilenindex");
    }
  }
}

TEST(Bitmap, RefusesCustomFormatNegativeAndHugeSizes) {
  Bitmap bitmap(2, 2, TPixelFormat::pf32bit);
  try {
    bitmap.SetPixelFormat(TPixelFormat::pfCustom);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Ungültiges Pixel-Format");
  }
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_THROW(bitmap.SetSize(-1, 5), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.SetSize(1 << 15, 1 << 14), EOutOfResources);
  // This is 2^60 pixels. In 32-bit arithmetic the product would wrap to 0 and look like an empty
  // picture, so the size has to be judged in wider numbers or before multiplying.
  EXPECT_THROW(bitmap.SetSize(1 << 30, 1 << 30), EOutOfResources);
}

// A raster made anew for a writer keeps nothing of what it held: not its
// palette, row order or masks (which would mislabel the new pixels), and a
// size it refuses changes nothing at all.
TEST(Bitmap, ResetForOverwriteKeepsNothingOfTheOldRaster) {
  Bitmap used(5, 3, TPixelFormat::pf8bit);
  used.SetPalette(std::vector<TPaletteEntry>(256, {1, 2, 3, 0}));
  used.SetTopDown(true);
  used.ResetForOverwrite(4, 2, TPixelFormat::pf24bit);
  EXPECT_EQ(used.Width(), 4);
  EXPECT_EQ(used.Height(), 2);
  EXPECT_EQ(used.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(used.Palette().empty());
  EXPECT_FALSE(used.TopDown());
  EXPECT_THROW(used.ResetForOverwrite(1, 1, TPixelFormat::pfCustom), EInvalidGraphicOperation);

  Bitmap custom = CustomRaster(16, {0x0F00, 0x00F0, 0x000F});
  custom.SetTopDown(true);
  Bitmap like(7, 7, TPixelFormat::pf32bit);
  // Format, masks and row order come from the raster given, the size from the arguments: 3 x 1,
  // not the 2 x 2 of custom.
  like.ResetForOverwriteLike(custom, 3, 1);
  EXPECT_EQ(like.Width(), 3);
  EXPECT_EQ(like.Height(), 1);
  EXPECT_EQ(like.PixelFormat(), TPixelFormat::pfCustom);
  EXPECT_EQ(like.DibDescription()->masks, (TColorMasks{0x0F00, 0x00F0, 0x000F}));
  EXPECT_TRUE(like.TopDown());

  EXPECT_THROW(like.ResetForOverwrite(-1, 2, TPixelFormat::pf8bit), EInvalidGraphicOperation);
  EXPECT_THROW(like.ResetForOverwrite(1 << 15, 1 << 14, TPixelFormat::pf8bit), EOutOfResources);
  EXPECT_EQ(like.PixelFormat(), TPixelFormat::pfCustom);
  EXPECT_EQ(like.Width(), 3);
}

// Pixel x of row 0 in a 24-bit raster, as red, green, blue.
std::string Rgb24(const Bitmap& bitmap, int x, int y = 0) {
  // Bytes lie in memory as blue, green, red, so the string reads them backwards.
  const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  return std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]);
}

TEST(Bitmap, ConvertsEveryFormatTo24Bit) {
  Bitmap palette(3, 1, TPixelFormat::pf8bit);
  // Entries list blue, green, red too: {1, 2, 3, 0} comes out as 3,2,1.
  palette.SetPalette({{1, 2, 3, 0}, {200, 100, 50, 0}});
  palette.ScanLine(0)[0] = 1;
  palette.ScanLine(0)[1] = 0;
  palette.ScanLine(0)[2] = 7;  // beyond the palette: black
  palette.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb24(palette, 0), "50,100,200");
  EXPECT_EQ(Rgb24(palette, 1), "3,2,1");
  EXPECT_EQ(Rgb24(palette, 2), "0,0,0");

  Bitmap mono(9, 1, TPixelFormat::pf1bit);
  mono.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  // A fresh raster has its bits set, so without this the other pixels would already be white.
  std::memset(mono.ScanLine(0), 0, mono.RowBytes());
  mono.ScanLine(0)[0] = 0x40;  // pixel 1 set, leftmost pixel in the top bit
  mono.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb24(mono, 0), "0,0,0");
  EXPECT_EQ(Rgb24(mono, 1), "255,255,255");

  Bitmap words(2, 1, TPixelFormat::pf15bit);
  // Low byte first, the words are 0x7FFF and 0x801F. Bit 15 lies outside the three channels and
  // must not affect the colour; the five blue bits 11111 widen to 255.
  const std::uint8_t pixels15[] = {0xFF, 0x7F, 0x1F, 0x80};  // white; blue with bit 15 set
  std::memcpy(words.ScanLine(0), pixels15, 4);
  words.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb24(words, 0), "255,255,255");
  EXPECT_EQ(Rgb24(words, 1), "0,0,255");

  Bitmap custom;
  custom.SetCustomFormat(32, {0x000000FF, 0x0000FF00, 0x00FF0000});  // red in the low byte
  custom.SetSize(1, 1);
  const std::uint8_t pixel32[] = {10, 20, 30, 40};
  std::memcpy(custom.ScanLine(0), pixel32, 4);
  custom.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb24(custom, 0), "10,20,30");
}

// A raster with 10-bit channels becomes the colours a bitmap file of the
// same pixels gives: round(v * 255 / 1023), so 3 gives 1 and 1020 gives 254
// (the top eight bits would give 0 and 255).
TEST(Bitmap, ChannelsWiderThanEightBitsBecomeTheNearestLevel) {
  Bitmap wide;
  wide.SetCustomFormat(32, {0x3FF00000, 0x000FFC00, 0x000003FF});
  wide.SetSize(2, 1);
  // The channels are 3, 1020, 1023 and then 512, 511, 2. The second pixel lies close to the
  // halves: 512 gives 127.6 and so 128, 511 gives 127.4 and so 127, 2 gives 0.499 and so 0.
  const std::uint32_t pixels[] = {3u << 20 | 1020u << 10 | 1023u, 512u << 20 | 511u << 10 | 2u};
  std::memcpy(wide.ScanLine(0), pixels, sizeof pixels);
  wide.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb24(wide, 0), "1,254,255");
  EXPECT_EQ(Rgb24(wide, 1), "128,127,0");
}

TEST(Bitmap, ConvertsBetweenDirectColourFormats) {
  Bitmap bitmap(2, 2, TPixelFormat::pf24bit);
  bitmap.SetTopDown(true);
  std::uint8_t* row = bitmap.ScanLine(1);
  row[0] = 0x18, row[1] = 0x84, row[2] = 0xF8;  // blue, green, red exact in 5-6-5
  bitmap.SetPixelFormat(TPixelFormat::pf16bit);
  EXPECT_TRUE(bitmap.TopDown());
  const std::uint16_t word = static_cast<std::uint16_t>(bitmap.ScanLine(1)[0] | bitmap.ScanLine(1)[1] << 8);
  // 0xF8 >> 3 is 31, 0x84 >> 2 is 33 (0x21) and 0x18 >> 3 is 3.
  EXPECT_EQ(word, (0x1F << 11) | (0x21 << 5) | 0x03);
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetPixelFormat(TPixelFormat::pf15bit);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  // In 15 bits the channels are 31, 16 and 3. The values wanted are those got by repeating a
  // channel's top bits below it: 16 << 3 | 16 >> 2 = 132 and 3 << 3 | 3 >> 2 = 24, where rounding
  // 3 * 255 / 31 would give 25. Red went in as 0xF8 and comes back as 255 for the same reason.
  EXPECT_EQ(Rgb24(bitmap, 0, 1), "255,132,24");
  EXPECT_EQ(Rgb24(bitmap, 0, 0), "255,255,255");
}

TEST(ForcePixelFormat, ConvertsOnlyWhatIsNotThereYet) {
  Bitmap custom555 = CustomRaster(16, {0x7C00, 0x03E0, 0x001F});
  custom555.ScanLine(0)[0] = 0x12;
  Bitmap* one[] = {&custom555};
  // The second argument is the index of the last bitmap in the array, so 0 means one bitmap.
  EXPECT_TRUE(ForcePixelFormat(one, 0, TPixelFormat::pf15bit));
  EXPECT_EQ(custom555.PixelFormat(), TPixelFormat::pfCustom);  // counted as 15-bit, untouched
  EXPECT_EQ(custom555.ScanLine(0)[0], 0x12);

  Bitmap rgb(2, 1, TPixelFormat::pf24bit);
  rgb.ScanLine(0)[0] = 7;
  Bitmap* two[] = {&rgb};
  EXPECT_TRUE(ForcePixelFormat(two, 0, TPixelFormat::pf24bit));
  EXPECT_EQ(rgb.ScanLine(0)[0], 7);
  EXPECT_TRUE(ForcePixelFormat(two, 0, TPixelFormat::pf16bit));
  EXPECT_EQ(rgb.PixelFormat(), TPixelFormat::pf16bit);

  // A last index of -1 means no bitmaps, so the null array holds nothing to convert and the call
  // succeeds.
  EXPECT_TRUE(ForcePixelFormat(nullptr, -1, TPixelFormat::pf24bit));
}

TEST(Bitmap, SizeForOverwriteKeepsFormatAndClearsOnlyThePadding) {
  Bitmap bitmap(5, 3, TPixelFormat::pf24bit);
  bitmap.SetSizeForOverwrite(3, 2);  // 9 bytes of pixels, 3 of padding per row
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y) {
    // Pixel bytes 0 to 8 are not checked, since this call leaves it to the caller to fill them.
    for (int i = 9; i < 12; ++i) EXPECT_EQ(bitmap.ScanLine(y)[i], 0) << y << "," << i;
  }
  EXPECT_THROW(bitmap.SetSizeForOverwrite(-1, 1), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.SetSizeForOverwrite(1 << 15, 1 << 14), EOutOfResources);
  EXPECT_EQ(bitmap.Width(), 3);
}

}  // namespace
}  // namespace quorvel
