#pragma once
// How a stored picture must be turned to stand upright: one of the eight
// moves of whole pixels that Exif numbers 1 to 8 (and TIFF's Orientation
// tag, and libheif's heif_orientation, the same way).
//
// Orientation  stored picture, as the viewer must fix it  move that fixes it
//   1          upright                                    none
//   2          mirrored left to right                     mirror horizontally
//   3          upside down                                turn 180 degrees
//   4          mirrored top to bottom                     mirror vertically
//   5          mirrored along the main diagonal           transpose
//   6          turned 90 degrees anticlockwise            turn 90 degrees clockwise
//   7          mirrored along the other diagonal          transverse
//   8          turned 90 degrees clockwise                turn 270 degrees clockwise
//
// resample/orientation.h makes the move on a raster.

#include <cstdint>

namespace quorvel {

class TOrientation {
 public:
  // Upright: 1.
  constexpr TOrientation() = default;

  // The orientation Exif numbers value; a value outside 1 to 8 means
  // nothing and gives upright, as a file's value that cannot be trusted.
  static constexpr TOrientation FromExif(int value) {
    TOrientation orientation;
    if (value >= 1 && value <= 8) orientation.value_ = static_cast<std::uint8_t>(value);
    return orientation;
  }

  constexpr int Exif() const { return value_; }
  constexpr bool IsUpright() const { return value_ == 1; }

  // Whether the move lays the picture on its side (5 to 8): the upright
  // picture's width is the stored height and its height the stored width.
  constexpr bool SwapsSides() const { return value_ >= 5; }

  // The one move that makes this one and then next.
  constexpr TOrientation Then(TOrientation next) const {
    const TMatrix first = MatrixOf(value_);
    const TMatrix second = MatrixOf(next.value_);
    // A target pixel's source is first . second applied to it: the second
    // move's source pixel is a pixel the first move made.
    const TMatrix both{first.xx * second.xx + first.xy * second.yx, first.xx * second.xy + first.xy * second.yy,
                       first.yx * second.xx + first.yy * second.yx, first.yx * second.xy + first.yy * second.yy};
    for (int value = 1; value <= 8; ++value) {
      if (MatrixOf(value) == both) return FromExif(value);
    }
    return {};  // not reached: the eight moves are closed under composition
  }

  friend constexpr bool operator==(TOrientation, TOrientation) = default;

 private:
  // Where a pixel of the moved picture comes from, about the picture's
  // centre, x to the right and y down: source x = xx * x + xy * y, source
  // y = yx * x + yy * y.
  struct TMatrix {
    int xx, xy, yx, yy;
    friend constexpr bool operator==(const TMatrix&, const TMatrix&) = default;
  };
  static constexpr TMatrix MatrixOf(int value) {
    constexpr TMatrix kMatrices[] = {
        {1, 0, 0, 1},  {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
        {0, 1, 1, 0},  {0, 1, -1, 0}, {0, -1, -1, 0}, {0, -1, 1, 0},
    };
    return kMatrices[value - 1];
  }

  std::uint8_t value_ = 1;
};

}  // namespace quorvel
