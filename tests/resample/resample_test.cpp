/*
 * Checks ResizeBitmapInPlace and ResampleInto: the pixels they produce and their rules for
 * formats, masks, empty pictures and refused calls. Expected pixels come from the reference
 * Mitchell passes, from resizing a picture converted beforehand, or from a formula for the
 * stretch-draw mode. Because the calls overwrite their arguments, the tests keep copies or work
 * out the expected result first.
 */
#include "resample/resample.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/mitchell_reference.h"
#include "support/rasters.h"

namespace quorvel {
namespace {

using namespace test;

// Five bits for each channel, at bits 10 to 14, 5 to 9 and 0 to 4; bit 15 belongs to none.
constexpr TColorMasks kMasks555{0x7C00, 0x03E0, 0x001F};

// What the 24-bit Mitchell pass makes of a picture.
Bitmap Mitchell24(const Bitmap& source, int width, int height) {
  // The source goes straight into the 24-bit pass without conversion, so callers must hand over a
  // 24-bit picture.
  Bitmap target(width, height, TPixelFormat::pf24bit);
  reference::MitchellPass24(source, target, nullptr, nullptr);
  return target;
}

TEST(ResizeBitmapInPlace, MitchellResizesTheCallersObject) {
  std::mt19937 random(1);
  const Bitmap original = RandomPicture(640, 480, TPixelFormat::pf24bit, random);
  Bitmap picture = original;
  ResizeBitmapInPlace(picture, nullptr, 320, 240, TResampleMode::rmMitchell);
  EXPECT_EQ(picture.Width(), 320);
  EXPECT_EQ(picture.Height(), 240);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(picture), Pixels(Mitchell24(original, 320, 240)));
}

// The width shrinks from 97 to 53 while the height grows from 61 to 79, so one run covers both
// directions with uneven ratios.
TEST(ResizeBitmapInPlace, ThreadCountDoesNotChangeTheResult) {
  std::mt19937 random(2);
  const Bitmap original = RandomPicture(97, 61, TPixelFormat::pf32bit, random);
  Bitmap one = original, four = original;
  ResizeBitmapInPlace(one, nullptr, 53, 79, TResampleMode::rmMitchell, 1);
  ResizeBitmapInPlace(four, nullptr, 53, 79, TResampleMode::rmMitchell, 4);
  EXPECT_EQ(Pixels(four), Pixels(one));
}

TEST(ResizeBitmapInPlace, Custom555RasterIsResizedAs15Bit) {
  std::mt19937 random(3);
  Bitmap picture;
  picture.SetCustomFormat(16, kMasks555);
  picture.SetSize(9, 6);
  for (int y = 0; y < 6; ++y) {
    // 18 bytes are the nine two-byte pixels of a row. Bit 15 is random as well.
    for (int x = 0; x < 18; ++x) picture.ScanLine(y)[x] = static_cast<std::uint8_t>(random());
  }
  // Guards the premise: if the masks were turned into a named format at once, the custom case
  // would go untested.
  ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pfCustom);
  Bitmap want(4, 5, TPixelFormat::pf15bit);
  // This has to run before the resize, which replaces the picture it reads.
  reference::MitchellPass15(picture, want, nullptr, nullptr);

  ResizeBitmapInPlace(picture, nullptr, 4, 5, TResampleMode::rmMitchell);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf15bit);
  EXPECT_EQ(QueryBitDepth(picture), 15);
  EXPECT_EQ(Pixels(picture), Pixels(want));
}

// A zero side is a valid request, not an error, and the other side must still be kept.
TEST(ResizeBitmapInPlace, ZeroWidthGivesAnEmptyPictureOfTheRequestedHeight) {
  for (TResampleMode mode : {TResampleMode::rmStretchDraw, TResampleMode::rmBilinear, TResampleMode::rmMitchell}) {
    Bitmap picture = Uniform(5, 4, TPixelFormat::pf24bit, {1, 2, 3});
    ResizeBitmapInPlace(picture, nullptr, 0, 7, mode);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 7);
    EXPECT_TRUE(picture.Empty());
  }
}

// Checks that a failed resize left the picture exactly as it was.
void ExpectUnchanged(const Bitmap& picture, const Bitmap& before) {
  EXPECT_EQ(picture.Width(), before.Width());
  EXPECT_EQ(picture.Height(), before.Height());
  EXPECT_EQ(picture.PixelFormat(), before.PixelFormat());
  EXPECT_EQ(Pixels(picture), Pixels(before));
}

TEST(ResizeBitmapInPlace, Custom32BitSourceFailsAndStaysUnchanged) {
  Bitmap picture;
  picture.SetCustomFormat(32, {0x00FF0000, 0x0000FF00, 0x000000FF});
  picture.SetSize(4, 3);
  // One marked byte, so that a picture that was cleared or rebuilt would differ from the copy.
  picture.ScanLine(1)[5] = 42;
  const Bitmap before = picture;
  Bitmap mask = Uniform(4, 3, TPixelFormat::pf8bit, {9});
  try {
    ResizeBitmapInPlace(picture, &mask, 2, 2, TResampleMode::rmMitchell);
    // FAIL returns from the test and throws nothing, so the handler below cannot hide a missing
    // exception.
    FAIL() << "no exception";
  } catch (const EInvalidGraphicOperation& error) {
    // The whole text is compared, umlaut included, so the encoding of this source matters too.
    EXPECT_STREQ(error.what(), "Ungültiges Pixel-Format");
  }
  ExpectUnchanged(picture, before);
  // The mask would fit the picture, yet a refused call must leave it alone as well: still 4 x 3
  // pixels of 9.
  EXPECT_EQ(mask.Width(), 4);
  EXPECT_EQ(Pixels(mask), std::vector<std::uint8_t>(12, 9));
}

TEST(ResizeBitmapInPlace, NegativeSideIsRefusedAndChangesNothing) {
  std::mt19937 random(4);
  Bitmap picture = RandomPicture(6, 5, TPixelFormat::pf24bit, random);
  const Bitmap before = picture;
  // Both calls use the same picture, so damage from the first would also show in the second.
  for (auto [width, height] : {std::pair{-1, 5}, {3, -2}}) {
    try {
      ResizeBitmapInPlace(picture, nullptr, width, height, TResampleMode::rmMitchell);
      FAIL() << "no exception";
    } catch (const EInvalidGraphicOperation& error) {
      EXPECT_NE(std::string(error.what()).find("negative"), std::string::npos) << error.what();
    }
    ExpectUnchanged(picture, before);
  }
}

// One mask is a row short and the other has the right size but 24 bits. Neither may cause an
// error, alter the colours or be resized itself.
TEST(ResizeBitmapInPlace, UnfitMaskIsIgnoredAndLeftAlone) {
  std::mt19937 random(6);
  const Bitmap original = RandomPicture(8, 6, TPixelFormat::pf24bit, random);
  const Bitmap want = Mitchell24(original, 3, 4);
  Bitmap wrongSize = Uniform(8, 5, TPixelFormat::pf8bit, {200});
  Bitmap wrongFormat = Uniform(8, 6, TPixelFormat::pf24bit, {200, 200, 200});
  for (Bitmap* mask : {&wrongSize, &wrongFormat}) {
    const Bitmap maskBefore = *mask;
    Bitmap picture = original;
    ResizeBitmapInPlace(picture, mask, 3, 4, TResampleMode::rmMitchell);
    EXPECT_EQ(Pixels(picture), Pixels(want));
    ExpectUnchanged(*mask, maskBefore);
  }
}

// A mask fits when it has the picture's size and is 8-bit. It then replaces its own content with
// the resized mask, just as the picture does.
TEST(ResizeBitmapInPlace, FittingMaskIsResizedAlongside) {
  std::mt19937 random(8);
  const Bitmap original = RandomPicture(8, 6, TPixelFormat::pf24bit, random);
  const Bitmap originalMask = RandomMask(8, 6, random);
  Bitmap wantColours(3, 4, TPixelFormat::pf24bit), wantMask(3, 4, TPixelFormat::pf8bit);
  reference::MitchellPass24(original, wantColours, &originalMask, &wantMask);

  Bitmap picture = original, mask = originalMask;
  ResizeBitmapInPlace(picture, &mask, 3, 4, TResampleMode::rmMitchell);
  EXPECT_EQ(Pixels(picture), Pixels(wantColours));
  EXPECT_EQ(mask.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(mask.Width(), 3);
  EXPECT_EQ(mask.Height(), 4);
  EXPECT_EQ(Pixels(mask), Pixels(wantMask));
}

Bitmap GreyPalettePicture(TPixelFormat format, int width, int height, std::mt19937& random) {
  const int colours = format == TPixelFormat::pf1bit ? 2 : format == TPixelFormat::pf4bit ? 16 : 256;
  std::vector<TPaletteEntry> palette;
  for (int i = 0; i < colours; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 255 / (colours - 1));
    // Green runs against the other two channels, so a mix-up with it shows. Entry 1 of 16 has grey
    // 1 * 255 / 15 = 17 and becomes 17, 238, 17.
    palette.push_back({grey, static_cast<std::uint8_t>(255 - grey), grey, 0});
  }
  Bitmap picture(width, height, format);
  picture.SetPalette(palette);
  for (int y = 0; y < height; ++y) {
    // Whole bytes are filled, so bits after the last pixel are random too, as in a row of 13
    // one-bit pixels.
    for (std::size_t b = 0; b < picture.RowBytes(); ++b) picture.ScanLine(y)[b] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

TEST(ResizeBitmapInPlace, PaletteAndDevicePicturesComeBack24Bit) {
  std::mt19937 random(10);
  std::vector<Bitmap> pictures;
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    pictures.push_back(GreyPalettePicture(format, 13, 7, random));
  }
  pictures.push_back(RandomPicture(13, 7, TPixelFormat::pfDevice, random));
  for (const Bitmap& original : pictures) {
    Bitmap asTrueColour = original;
    // The expected route converts first and resizes afterwards; resizing the original directly
    // must give the same bytes.
    asTrueColour.SetPixelFormat(TPixelFormat::pf24bit);
    for (TResampleMode mode : {TResampleMode::rmBilinear, TResampleMode::rmMitchell}) {
      Bitmap picture = original;
      ResizeBitmapInPlace(picture, nullptr, 5, 9, mode);
      EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
      Bitmap want = asTrueColour;
      ResizeBitmapInPlace(want, nullptr, 5, 9, mode);
      EXPECT_EQ(Pixels(picture), Pixels(want)) << static_cast<int>(original.PixelFormat());
    }
  }
}

TEST(ResizeBitmapInPlace, StretchDrawTakesThePixelUnderEachCentre) {
  // Pixel value 10 * y + x names its source.
  Bitmap picture(6, 4, TPixelFormat::pf24bit);
  Bitmap mask(6, 4, TPixelFormat::pf8bit);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Adding c tells the channels apart. The largest value is 30 + 5 + 2 = 37, so nothing
      // overflows a byte.
      for (int c = 0; c < 3; ++c) picture.ScanLine(y)[x * 3 + c] = static_cast<std::uint8_t>(10 * y + x + c);
      mask.ScanLine(y)[x] = static_cast<std::uint8_t>(100 + 10 * y + x);
    }
  }
  ResizeBitmapInPlace(picture, &mask, 3, 8, TResampleMode::rmStretchDraw);
  // These stop the test on a wrong size, since the loops below would otherwise read outside the
  // rows.
  ASSERT_EQ(picture.Width(), 3);
  ASSERT_EQ(picture.Height(), 8);
  ASSERT_EQ(mask.Width(), 3);
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 3; ++i) {
      // Across, the centre of target pixel i lies at (i + 0.5) * 2 = 2i + 1. Down, it lies at (j +
      // 0.5) / 2, rounded down to j / 2. Target (1, 5) thus takes source (3, 2): 24 in channel 1
      // and 123 in the mask.
      const int x = 2 * i + 1, y = j / 2;
      EXPECT_EQ(picture.ScanLine(j)[i * 3 + 1], 10 * y + x + 1) << i << "," << j;
      EXPECT_EQ(mask.ScanLine(j)[i], 100 + 10 * y + x) << i << "," << j;
    }
  }
}

TEST(ResizeBitmapInPlace, StretchDrawKeepsSubBytePixels) {
  std::mt19937 random(12);
  Bitmap picture = GreyPalettePicture(TPixelFormat::pf4bit, 5, 3, random);
  const Bitmap original = picture;
  ResizeBitmapInPlace(picture, nullptr, 10, 3, TResampleMode::rmStretchDraw);
  // Palette pictures come back 24-bit; every pixel doubled across.
  Bitmap asTrueColour = original;
  asTrueColour.SetPixelFormat(TPixelFormat::pf24bit);
  ASSERT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(picture.ScanLine(y)[x * 3 + c], asTrueColour.ScanLine(y)[(x / 2) * 3 + c]);
      }
    }
  }
  // Directly between two 4-bit rasters the indices themselves are copied.
  Bitmap target(10, 3, TPixelFormat::pf4bit);
  // A copy, because ResampleInto may convert its source, and the original is needed for
  // comparison.
  Bitmap source = original;
  ResampleInto(source, target, nullptr, nullptr, TResampleMode::rmStretchDraw);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Two pixels share a byte, the even one in the high half. Target x 5 is the low half of byte
      // 2; its source pixel 2 is the high half of byte 1.
      const int got = (target.ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      const int want = (original.ScanLine(y)[x / 4] >> ((x / 2) % 2 ? 0 : 4)) & 15;
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }
  // The target was never given a palette here, so ResampleInto has to bring it over with the
  // indices.
  EXPECT_EQ(target.Palette(), original.Palette());
}

// With no source pixels to take from, only the size is promised; the content is not checked.
TEST(ResizeBitmapInPlace, EmptySourceGivesAPictureOfTheRequestedSize) {
  for (TResampleMode mode : {TResampleMode::rmStretchDraw, TResampleMode::rmBilinear, TResampleMode::rmMitchell}) {
    Bitmap picture(0, 5, TPixelFormat::pf24bit);
    ResizeBitmapInPlace(picture, nullptr, 3, 2, mode);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
  }
}

// The target's format decides, and the conversion happens in the caller's own source object, which
// stays 16-bit afterwards.
TEST(ResampleInto, ForcesTheSourceToTheTargetsFormat) {
  std::mt19937 random(14);
  Bitmap source = RandomPicture(7, 7, TPixelFormat::pf24bit, random);
  Bitmap as16 = source;
  as16.SetPixelFormat(TPixelFormat::pf16bit);
  Bitmap target(4, 4, TPixelFormat::pf16bit), want(4, 4, TPixelFormat::pf16bit);
  ResampleInto(source, target, nullptr, nullptr, TResampleMode::rmMitchell);
  reference::MitchellPass16(as16, want, nullptr, nullptr);
  EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf16bit);
  EXPECT_EQ(Pixels(target), Pixels(want));
}

TEST(ResampleInto, MaskMayBeItsOwnTarget) {
  std::mt19937 random(16);
  Bitmap source = RandomPicture(9, 9, TPixelFormat::pf24bit, random);
  Bitmap mask = RandomMask(9, 9, random);
  Bitmap wantColours(4, 5, TPixelFormat::pf24bit), wantMask(4, 5, TPixelFormat::pf8bit);
  // The expected mask must be worked out first, because the call below writes its 4 x 5 result
  // over the 9 x 9 mask it reads.
  reference::MitchellPass24(source, wantColours, &mask, &wantMask);
  Bitmap target(4, 5, TPixelFormat::pf24bit);
  ResampleInto(source, target, &mask, &mask, TResampleMode::rmMitchell);
  EXPECT_EQ(Pixels(target), Pixels(wantColours));
  EXPECT_EQ(Pixels(mask), Pixels(wantMask));
}

}  // namespace
}  // namespace quorvel
