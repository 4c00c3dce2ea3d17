#pragma once
// The picture and quality of the encoder's golden file in tests/data, a
// change detector: the test encodes them and compares, write_encoder_golden
// (this encoder) writes the file anew. It says that the bytes changed, not
// whether they are right.

#include <cstdint>

#include "core/bitmap.h"

namespace quorvel::test {

// Blue x·y, green 11·y, red 7·x (each modulo 256): neighbours differ, and a
// swapped channel or a mirrored axis shows.
inline Bitmap Pattern(int width, int height) {
  Bitmap bitmap(width, height, TPixelFormat::pf24bit);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<std::uint8_t>(x * y);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 11);
      row[3 * x + 2] = static_cast<std::uint8_t>(x * 7);
    }
  }
  return bitmap;
}

// Pattern(kEncoderGoldenWidth, kEncoderGoldenHeight) encoded at
// kEncoderGoldenQuality, as the file tests/data/kEncoderGoldenName.
inline constexpr int kEncoderGoldenWidth = 37;
inline constexpr int kEncoderGoldenHeight = 23;
inline constexpr std::uint8_t kEncoderGoldenQuality = 75;
inline constexpr const char* kEncoderGoldenName = "encoder-37x23-q75.jpg";

}  // namespace quorvel::test
