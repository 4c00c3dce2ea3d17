/*
 * Holds the bilinear mode of ResizeBitmapInPlace to exact bytes on small pictures and to a
 * tolerance on one wide ramp. The tests build a source, send it through one helper and compare the
 * result with worked numbers or with a second run that must agree. The numbers follow from weights
 * that add up to 65535, not 65536, with the fraction cut off, so white comes out one step darker.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "support/rasters.h"
#include "resample/passes_internal.h"
#include "resample/resample.h"

namespace quorvel {
namespace {

using namespace test;

Bitmap Bilinear(Bitmap picture, int width, int height, Bitmap* mask = nullptr) {
  ResizeBitmapInPlace(picture, mask, width, height, TResampleMode::rmBilinear);
  return picture;
}

// Channel 0 of every pixel of row 0.
std::vector<int> FirstChannel(const Bitmap& picture) {
  std::vector<int> values;
  const int bytes = BytesPerPixel(picture);
  for (int x = 0; x < picture.Width(); ++x) values.push_back(picture.ScanLine(0)[x * bytes]);
  return values;
}

// Output x reads source position x * 2 / 4: 0, 0.5, 1 and 1.5. White gives 255 * 65535 >> 16 =
// 254, the halfway point 127, and the last position, beyond the last pixel, repeats that pixel.
TEST(BilinearPass, BlackToWhiteRowEnlarged) {
  Bitmap row = Uniform(2, 1, TPixelFormat::pf24bit, {0, 0, 0});
  for (int c = 0; c < 3; ++c) row.ScanLine(0)[3 + c] = 255;
  const Bitmap out = Bilinear(row, 4, 1);
  EXPECT_EQ(FirstChannel(out), (std::vector<int>{0, 127, 254, 254}));
  EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(BilinearPass, WhiteLosesOneStepAtAnySize) {
  const Bitmap white = Uniform(6, 5, TPixelFormat::pf24bit, {255, 255, 255});
  for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {6, 5}, {13, 17}}) {
    const Bitmap out = Bilinear(white, width, height);
    EXPECT_EQ(Pixels(out), std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3), 254))
        << width << "x" << height;
  }
  // Each channel goes from 31 to 30, and 30 << 10 | 30 << 5 | 30 is 0x7BDE, with bit 15 clear.
  const Bitmap out = Bilinear(Uniform(3, 3, TPixelFormat::pf15bit, {0xFF, 0xFF}), 5, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Word(out, x, y), 0x7BDE);
  }
}

// At half size the positions are exactly 0 and 2, so the neighbours get no weight. The two
// pictures share only those pixels and are random elsewhere, yet must give the same result.
TEST(BilinearPass, HalvingSamplesEvenColumnsAndRowsOnly) {
  std::mt19937 random(5);
  for (TPixelFormat format : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                              TPixelFormat::pf32bit}) {
    const Bitmap source = RandomPicture(4, 4, format, random);
    Bitmap other = RandomPicture(4, 4, format, random);
    const int bytes = BytesPerPixel(source);
    for (int y : {0, 2}) {
      for (int x : {0, 2}) {
        for (int b = 0; b < bytes; ++b) other.ScanLine(y)[x * bytes + b] = source.ScanLine(y)[x * bytes + b];
      }
    }
    EXPECT_EQ(Pixels(Bilinear(other, 2, 2)), Pixels(Bilinear(source, 2, 2)));
  }
}

TEST(BilinearPass, FourthByteAndBit15StayOutOfTheResult) {
  const Bitmap out32 = Bilinear(Uniform(3, 3, TPixelFormat::pf32bit, {10, 20, 30, 0}), 4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out32.ScanLine(y)[x * 4 + 3], 255);
  }
  const Bitmap out15 = Bilinear(Uniform(3, 3, TPixelFormat::pf15bit, {0x00, 0x80}), 4, 4);
  EXPECT_EQ(Pixels(out15), std::vector<std::uint8_t>(32, 0));
}

TEST(BilinearPass, RedOf16BitNeedsUnsignedSums) {
  // 0xF800 * 65535 exceeds 2^31.
  const Bitmap out = Bilinear(Uniform(2, 2, TPixelFormat::pf16bit, {0x00, 0xF8}), 3, 3);
  // The product, 4160686080, still fits 32 unsigned bits; shifted down by 16 and cut to the red
  // bits it leaves 30 of 31.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Word(out, x, y), 30 << 11);
  }
}

TEST(BilinearPass, OpaqueMaskChangesNoColour) {
  std::mt19937 random(9);
  const Bitmap source = RandomPicture(7, 5, TPixelFormat::pf24bit, random);
  Bitmap mask = Uniform(7, 5, TPixelFormat::pf8bit, {0});
  const Bitmap out = Bilinear(source, 4, 9, &mask);
  EXPECT_EQ(Pixels(out), Pixels(Bilinear(source, 4, 9)));
  EXPECT_EQ(mask.Width(), 4);
  EXPECT_EQ(mask.Height(), 9);
  EXPECT_EQ(Pixels(mask), std::vector<std::uint8_t>(36, 0));
}

TEST(BilinearPass, MaskScalesTheWeights) {
  // Black, white; mask 0, 128. Worked by hand from the 16.16 weights.
  Bitmap row = Uniform(2, 1, TPixelFormat::pf24bit, {0, 0, 0});
  for (int c = 0; c < 3; ++c) row.ScanLine(0)[3 + c] = 255;
  Bitmap mask = Uniform(2, 1, TPixelFormat::pf8bit, {0});
  mask.ScanLine(0)[1] = 128;
  const Bitmap out = Bilinear(row, 4, 1, &mask);
  // Mask 0 is opaque, and 128 takes away about half the weight: 254 becomes 127, and 127 becomes
  // 63. The missing weight is not made up for, so the colour darkens.
  EXPECT_EQ(FirstChannel(out), (std::vector<int>{0, 63, 127, 127}));
  EXPECT_EQ(Pixels(mask), (std::vector<std::uint8_t>{0, 64, 128, 128}));
}

TEST(BilinearPass, SourcesWiderThan32767StayInside) {
  // (40000 << 16) leaves signed 32-bit range; positions must still follow
  // the source from one end to the other.
  const int width = 40000;
  Bitmap source(width, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < width; ++x) source.ScanLine(y)[x * 3] = static_cast<std::uint8_t>(x * 255 / (width - 1));
  }
  const Bitmap out = Bilinear(source, 7, 3);
  for (int x = 0; x < 7; ++x) {
    // Only x = 6 reads beyond 32767, at about 34285, where the ramp holds 218. The tolerance takes
    // in the lost step and the ramp's own rounding down.
    EXPECT_NEAR(out.ScanLine(1)[x * 3], x * 255 / 7, 2) << "x " << x;
  }
  const Bitmap tall = Bilinear(Uniform(1, 50000, TPixelFormat::pf24bit, {255, 255, 255}), 1, 5);
  EXPECT_EQ(Pixels(tall), std::vector<std::uint8_t>(15, 254));
}

}  // namespace
}  // namespace quorvel
