#pragma once
// A generated picture for the benchmarks that compresses like a photograph:
// smooth waves with a little noise (random bytes would not).

#include <cmath>
#include <cstdint>

#include "core/bitmap.h"

namespace quorvel::bench {

inline Bitmap PhotoLikePicture(int width, int height) {
  Bitmap picture(width, height, TPixelFormat::pf24bit);
  std::uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        seed = seed * 1664525u + 1013904223u;
        const double wave = std::sin(x / (31.0 + 7 * channel)) * std::cos(y / (47.0 - 5 * channel));
        row[3 * x + channel] = static_cast<std::uint8_t>(128 + 100 * wave + static_cast<int>(seed >> 29));
      }
    }
  }
  return picture;
}

}  // namespace quorvel::bench
