#include "resample/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>


namespace quorvel {
namespace {

// Where target pixel (x, y) of the upright picture comes from in a stored
// picture of width x height pixels.
struct SourceOf {
  int orientation;
  std::int64_t width;
  std::int64_t height;

  // Column and Row together invert the turn. For orientation 6 and a stored picture 4 wide and 3
  // high, the target is 3 x 4: target (0, 0) reads column 0, row 3 - 1 - 0 = 2, the stored bottom
  // left corner, and target (2, 0) reads the stored top left.
  std::int64_t Column(std::int64_t x, std::int64_t y) const {
    switch (orientation) {
      case 2: case 3: return width - 1 - x;
      case 5: case 6: return y;
      case 7: case 8: return width - 1 - y;
      default: return x;  // 1, 4
    }
  }
  std::int64_t Row(std::int64_t x, std::int64_t y) const {
    switch (orientation) {
      case 3: case 4: return height - 1 - y;
      case 5: case 8: return x;
      case 6: case 7: return height - 1 - x;
      default: return y;  // 1, 2
    }
  }
};

// Pixels of kBytes bytes each (1 to 4), moved whole.
template <std::size_t kBytes>
void MovePixels(const Bitmap& source, const SourceOf& from, Bitmap& target) {
  // The target's sides, which for orientations 5 to 8 are the source's swapped.
  const std::int64_t width = target.Width();
  const std::int64_t height = target.Height();
  // Row pointers are looked up once, as the tiled loop below changes source row with every pixel.
  std::vector<const std::uint8_t*> sourceRows(static_cast<std::size_t>(source.Height()));
  for (std::int32_t y = 0; y < source.Height(); ++y) sourceRows[static_cast<std::size_t>(y)] = source.ScanLine(y);

  if (from.orientation <= 4) {
    // Each target row is one source row, kept or reversed.
    for (std::int64_t y = 0; y < height; ++y) {
      const std::uint8_t* in = sourceRows[static_cast<std::size_t>(from.Row(0, y))];
      std::uint8_t* out = target.ScanLine(static_cast<std::int32_t>(y));
      if (from.orientation == 1 || from.orientation == 4) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * kBytes);
        continue;
      }
      // Orientations 2 and 3 reverse the row. Source and target widths are equal here, so width -
      // 1 - x stays within the source row.
      for (std::int64_t x = 0; x < width; ++x) {
        std::memcpy(out + x * kBytes, in + (width - 1 - x) * kBytes, kBytes);
      }
    }
    return;
  }
  // Each target row is a source column: square tiles keep the rows read
  // and written within the cache instead of striding over the whole picture
  // for every pixel.
  constexpr std::int64_t kTile = 64;
  for (std::int64_t tileY = 0; tileY < height; tileY += kTile) {
    const std::int64_t endY = std::min(height, tileY + kTile);
    for (std::int64_t tileX = 0; tileX < width; tileX += kTile) {
      const std::int64_t endX = std::min(width, tileX + kTile);
      for (std::int64_t y = tileY; y < endY; ++y) {
        std::uint8_t* out = target.ScanLine(static_cast<std::int32_t>(y));
        // For orientations 5 to 8 the column depends on y alone, so passing x = 0 gives the column
        // for the whole target row.
        const std::int64_t column = from.Column(0, y);
        for (std::int64_t x = tileX; x < endX; ++x) {
          const std::uint8_t* in = sourceRows[static_cast<std::size_t>(from.Row(x, y))];
          std::memcpy(out + x * kBytes, in + column * kBytes, kBytes);
        }
      }
    }
  }
}

// Reverses the order of the pixels in every row.
template <std::size_t kBytes>
void MirrorRowsInPlace(Bitmap& picture) {
  std::uint8_t spare[kBytes];
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    std::uint8_t* left = picture.ScanLine(y);
    // Needs a width of at least 1; the caller sends empty pictures another way. With 5 pixels of 3
    // bytes, right starts at byte 12: bytes 0 and 12 swap, then 3 and 9, and the loop ends with
    // both at 6, leaving the middle pixel alone.
    std::uint8_t* right = left + (static_cast<std::size_t>(picture.Width()) - 1) * kBytes;
    for (; left < right; left += kBytes, right -= kBytes) {
      std::memcpy(spare, left, kBytes);
      std::memcpy(left, right, kBytes);
      std::memcpy(right, spare, kBytes);
    }
  }
}

// 1- and 4-bit pixels, most significant first within a byte.
void MoveBits(const Bitmap& source, const SourceOf& from, int bits, Bitmap& target) {
  const unsigned valueMask = (1u << bits) - 1;
  for (std::int32_t y = 0; y < target.Height(); ++y) {
    std::uint8_t* out = target.ScanLine(y);
    // The unused bits of a row's last byte stay zero, as in a fresh raster.
    std::memset(out, 0, target.RowBytes());
    for (std::int64_t x = 0; x < target.Width(); ++x) {
      const std::uint8_t* in = source.ScanLine(static_cast<std::int32_t>(from.Row(x, y)));
      const std::int64_t sourceBit = from.Column(x, y) * bits;
      // Shifts the pixel down to the low bits. A 4-bit pixel in column 3 starts at bit 12: byte 1,
      // shift 8 - 4 - 4 = 0, the low half. A 1-bit pixel in column 10 is in byte 1, shift 8 - 1 -
      // 2 = 5.
      const unsigned value = (in[sourceBit / 8] >> (8 - bits - sourceBit % 8)) & valueMask;
      const std::int64_t targetBit = x * bits;
      // OR is enough to place the value because the row was cleared above.
      out[targetBit / 8] = static_cast<std::uint8_t>(out[targetBit / 8] | value << (8 - bits - targetBit % 8));
    }
  }
}

void Turn(const Bitmap& source, int exifOrientation, Bitmap& target) {
  const bool swap = TOrientation::FromExif(exifOrientation).SwapsSides();
  target.ResetForOverwriteLike(source, swap ? source.Height() : source.Width(),
                               swap ? source.Width() : source.Height());
  if (target.Empty()) return;
  const SourceOf from{exifOrientation, source.Width(), source.Height()};
  switch (source.BitsPerPixel()) {
    case 1: MoveBits(source, from, 1, target); break;
    case 4: MoveBits(source, from, 4, target); break;
    case 8: MovePixels<1>(source, from, target); break;
    case 16: MovePixels<2>(source, from, target); break;
    case 24: MovePixels<3>(source, from, target); break;
    default: MovePixels<4>(source, from, target); break;
  }
}

}  // namespace

void TurnUprightInto(const Bitmap& source, TOrientation orientation, Bitmap& target) {
  if (&source == &target) {
    TurnUpright(target, orientation);
    return;
  }
  Turn(source, orientation.Exif(), target);
}

void TurnUpright(Bitmap& picture, TOrientation orientation) {
  const int exifOrientation = orientation.Exif();
  if (exifOrientation == 1) return;
  const int bits = picture.BitsPerPixel();
  if (exifOrientation > 4 || bits < 8 || picture.Empty()) {
    Bitmap turned;
    Turn(picture, exifOrientation, turned);
    picture = std::move(turned);
    return;
  }
  // Mirrors and the half turn: swap pixels and rows within the picture.
  if (exifOrientation == 2 || exifOrientation == 3) {
    switch (bits) {
      case 8: MirrorRowsInPlace<1>(picture); break;
      case 16: MirrorRowsInPlace<2>(picture); break;
      case 24: MirrorRowsInPlace<3>(picture); break;
      default: MirrorRowsInPlace<4>(picture); break;
    }
  }
  if (exifOrientation == 3 || exifOrientation == 4) {
    const std::size_t rowBytes = picture.RowBytes();
    std::vector<std::uint8_t> spare(rowBytes);
    for (std::int32_t top = 0, bottom = picture.Height() - 1; top < bottom; ++top, --bottom) {
      std::memcpy(spare.data(), picture.ScanLine(top), rowBytes);
      std::memcpy(picture.ScanLine(top), picture.ScanLine(bottom), rowBytes);
      std::memcpy(picture.ScanLine(bottom), spare.data(), rowBytes);
    }
  }
}

}  // namespace quorvel
