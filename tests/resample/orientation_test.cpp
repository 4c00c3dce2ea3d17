#include "resample/orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"

namespace quorvel {
namespace {

// Pixel (x, y) as a number, whatever the format: the bits of a 1- or 4-bit
// pixel, or the bytes of a wider one read little-endian.
std::uint32_t PixelValue(const Bitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  const int bits = bitmap.BitsPerPixel();
  if (bits < 8) {
    const std::int64_t bit = std::int64_t{x} * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  std::uint32_t value = 0;
  for (int i = bits / 8 - 1; i >= 0; --i) value = value << 8 | row[x * (bits / 8) + i];
  return value;
}

void SetPixelValue(Bitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* row = bitmap.ScanLine(y);
  const int bits = bitmap.BitsPerPixel();
  if (bits < 8) {
    const std::int64_t bit = std::int64_t{x} * bits;
    const int shift = static_cast<int>(8 - bits - bit % 8);
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    return;
  }
  for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The picture as rows of pixel values, top row first.
using Grid = std::vector<std::vector<std::uint32_t>>;

Grid Values(const Bitmap& bitmap) {
  Grid grid(static_cast<std::size_t>(bitmap.Height()));
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) grid[static_cast<std::size_t>(y)].push_back(PixelValue(bitmap, x, y));
  }
  return grid;
}

// A picture whose pixel values name their place. Wider pixels repeat the
// name in every byte, each byte told apart, so that a move that mixes the
// bytes of neighbouring pixels shows.
Bitmap Named(std::int32_t width, std::int32_t height, TPixelFormat format, bool topDown,
             std::uint32_t (*name)(std::int32_t, std::int32_t)) {
  Bitmap bitmap;
  bitmap.SetTopDown(topDown);
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  const int bits = bitmap.BitsPerPixel();
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = name(x, y);
      SetPixelValue(bitmap, x, y, bits <= 8 ? v : (v & 0xFF) | ((v ^ 0x40) & 0xFF) << 8 | ((v ^ 0x80) & 0xFF) << 16 | ((v ^ 0xC0) & 0xFF) << 24);
    }
  }
  return bitmap;
}

std::uint32_t XPlusTenY(std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x + 10 * y); }

// Back from the wider formats' repeated bytes to the name.
Grid Names(const Bitmap& bitmap) {
  Grid grid = Values(bitmap);
  for (auto& row : grid) {
    for (auto& v : row) v &= 0xFF;
  }
  return grid;
}

// The stored picture 0 1 2 / 10 11 12 turned upright, worked out by hand
// from what each orientation means.
const Grid kUpright3x2[9] = {
    {},
    {{0, 1, 2}, {10, 11, 12}},        // 1: as stored
    {{2, 1, 0}, {12, 11, 10}},        // 2: mirrored left to right
    {{12, 11, 10}, {2, 1, 0}},        // 3: upside down
    {{10, 11, 12}, {0, 1, 2}},        // 4: mirrored top to bottom
    {{0, 10}, {1, 11}, {2, 12}},      // 5: transposed
    {{10, 0}, {11, 1}, {12, 2}},      // 6: the left column, read upwards, is the top row
    {{12, 2}, {11, 1}, {10, 0}},      // 7: transverse
    {{2, 12}, {1, 11}, {0, 10}},      // 8: the right column, read downwards, is the top row
};

struct FormatCase {
  const char* name;
  TPixelFormat format;
};
const FormatCase kFormats[] = {
    {"FourBit", TPixelFormat::pf4bit},   {"EightBit", TPixelFormat::pf8bit},
    {"FifteenBit", TPixelFormat::pf15bit}, {"TwentyFourBit", TPixelFormat::pf24bit},
    {"ThirtyTwoBit", TPixelFormat::pf32bit},
};

TEST(Orientation, EachOrientationMovesThePixelsAsItMeans) {
  for (const FormatCase& f : kFormats) {
    for (const bool topDown : {false, true}) {
      const Bitmap stored = Named(3, 2, f.format, topDown, XPlusTenY);
      for (int orientation = 1; orientation <= 8; ++orientation) {
        Bitmap into(5, 5, TPixelFormat::pf24bit);  // something to be replaced
        TurnUprightInto(stored, TOrientation::FromExif(orientation), into);
        Bitmap inPlace = stored;
        TurnUpright(inPlace, TOrientation::FromExif(orientation));
        for (const Bitmap* turned : {&into, &inPlace}) {
          const std::string where = std::string(f.name) + (topDown ? " top-down" : " bottom-up") +
                                    ", orientation " + std::to_string(orientation) +
                                    (turned == &into ? ", into" : ", in place");
          EXPECT_EQ(Names(*turned), kUpright3x2[orientation]) << where;
          EXPECT_EQ(turned->PixelFormat(), f.format) << where;
          EXPECT_EQ(turned->TopDown(), topDown) << where;
          // Every byte of a wide pixel moves with it.
          for (std::int32_t y = 0; y < turned->Height(); ++y) {
            for (std::int32_t x = 0; x < turned->Width(); ++x) {
              const std::uint32_t v = PixelValue(*turned, x, y);
              const std::uint32_t name = v & 0xFF;
              ASSERT_EQ(v, PixelValue(stored, static_cast<std::int32_t>(name % 10), static_cast<std::int32_t>(name / 10)))
                  << where;
            }
          }
        }
      }
    }
  }
}

// The reference: every orientation as mirrors and a transpose, each an
// obvious loop, composed as the orientations are defined.
Grid MirrorLeftRight(Grid g) {
  for (auto& row : g) std::reverse(row.begin(), row.end());
  return g;
}
Grid MirrorTopBottom(Grid g) {
  std::reverse(g.begin(), g.end());
  return g;
}
Grid Transpose(const Grid& g) {
  Grid t(g.empty() ? 0 : g[0].size(), std::vector<std::uint32_t>(g.size()));
  for (std::size_t y = 0; y < g.size(); ++y) {
    for (std::size_t x = 0; x < g[y].size(); ++x) t[x][y] = g[y][x];
  }
  return t;
}
Grid Reference(const Grid& stored, int orientation) {
  switch (orientation) {
    case 2: return MirrorLeftRight(stored);
    case 3: return MirrorTopBottom(MirrorLeftRight(stored));
    case 4: return MirrorTopBottom(stored);
    case 5: return Transpose(stored);
    case 6: return MirrorLeftRight(Transpose(stored));
    case 7: return MirrorTopBottom(MirrorLeftRight(Transpose(stored)));
    case 8: return MirrorTopBottom(Transpose(stored));
    default: return stored;
  }
}

std::uint32_t Scrambled(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>((x * 73 + y * 151 + x * y * 17) ^ (x >> 2));
}

TEST(Orientation, ThinAndTiledSizesInEveryFormatMatchTheReference) {
  struct Size {
    std::int32_t width, height;
  };
  // Single rows and columns, odd sides, and sides past the 64-pixel tiles.
  const Size sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 1}, {1, 3}, {9, 4}, {4, 9}, {67, 130}, {130, 67}};
  const TPixelFormat formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                  TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit};
  for (const TPixelFormat format : formats) {
    for (const Size& size : sizes) {
      const Bitmap stored = Named(size.width, size.height, format, false, Scrambled);
      const Grid storedValues = Values(stored);
      for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string where = std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                                  std::to_string(stored.BitsPerPixel()) + " bits, orientation " +
                                  std::to_string(orientation);
        Bitmap into;
        TurnUprightInto(stored, TOrientation::FromExif(orientation), into);
        EXPECT_EQ(Values(into), Reference(storedValues, orientation)) << where;
        Bitmap inPlace = stored;
        TurnUpright(inPlace, TOrientation::FromExif(orientation));
        EXPECT_EQ(Values(inPlace), Reference(storedValues, orientation)) << where;
        EXPECT_EQ(into.Width(), TOrientation::FromExif(orientation).SwapsSides() ? stored.Height() : stored.Width()) << where;
      }
    }
  }
}

TEST(Orientation, PaletteMasksAndRowPaddingStay) {
  Bitmap gray = Named(5, 3, TPixelFormat::pf8bit, false, XPlusTenY);
  std::vector<TPaletteEntry> palette;
  for (int i = 0; i < 236; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / 235);
    palette.push_back({level, level, level, 0});
  }
  gray.SetPalette(palette);
  Bitmap turned;
  TurnUprightInto(gray, TOrientation::FromExif(6), turned);
  EXPECT_EQ(turned.Palette(), palette);
  TurnUpright(gray, TOrientation::FromExif(8));
  EXPECT_EQ(gray.Palette(), palette);
  // Rows of 3 one-byte pixels are padded to 4 bytes; the padding is clear.
  for (std::int32_t y = 0; y < gray.Height(); ++y) EXPECT_EQ(gray.ScanLine(y)[3], 0) << y;

  Bitmap custom;
  custom.SetCustomFormat(32, {0x000000FF, 0x0000FF00, 0x00FF0000});
  custom.SetSize(4, 2);
  TurnUpright(custom, TOrientation::FromExif(5));
  EXPECT_EQ(custom.PixelFormat(), TPixelFormat::pfCustom);
  EXPECT_EQ(custom.DibDescription()->masks, (TColorMasks{0x000000FF, 0x0000FF00, 0x00FF0000}));
  EXPECT_EQ(custom.Width(), 2);
}

TEST(Orientation, EmptyPicturesSwapTheirSides) {
  Bitmap empty(0, 5, TPixelFormat::pf24bit);
  TurnUpright(empty, TOrientation::FromExif(6));
  EXPECT_EQ(empty.Width(), 5);
  EXPECT_EQ(empty.Height(), 0);
  TurnUpright(empty, TOrientation::FromExif(3));
  EXPECT_EQ(empty.Width(), 5);
}

// A turn and then another give the pixels of the one turn Then names,
// and a value no orientation has means upright.
TEST(Orientation, ThenIsBothTurnsInOne) {
  const Bitmap stored = Named(3, 2, TPixelFormat::pf24bit, false, XPlusTenY);
  for (int first = 1; first <= 8; ++first) {
    for (int second = 1; second <= 8; ++second) {
      Bitmap twice = stored;
      TurnUpright(twice, TOrientation::FromExif(first));
      TurnUpright(twice, TOrientation::FromExif(second));
      Bitmap once = stored;
      TurnUpright(once, TOrientation::FromExif(first).Then(TOrientation::FromExif(second)));
      EXPECT_EQ(Values(once), Values(twice)) << first << " then " << second;
    }
  }
  for (const int nothing : {0, 9, -1}) EXPECT_TRUE(TOrientation::FromExif(nothing).IsUpright()) << nothing;
}

TEST(Orientation, SourceMayBeTheTarget) {
  Bitmap picture = Named(3, 2, TPixelFormat::pf24bit, false, XPlusTenY);
  TurnUprightInto(picture, TOrientation::FromExif(6), picture);
  EXPECT_EQ(Names(picture), kUpright3x2[6]);
}

}  // namespace
}  // namespace quorvel
