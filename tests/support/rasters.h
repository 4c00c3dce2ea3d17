#pragma once
// Rasters for the tests, made in memory, and their pixel bytes.

#include <cstdint>
#include <random>
#include <vector>

#include "core/bitmap.h"

namespace quorvel::test {

// A 24-bit picture whose pixels tell their position apart.
inline Bitmap GradientBitmap(std::int32_t width, std::int32_t height) {
  Bitmap bitmap(width, height, TPixelFormat::pf24bit);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<std::uint8_t>(x * 7);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 5);
      row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
    }
  }
  return bitmap;
}

inline int BytesPerPixel(const Bitmap& bitmap) { return bitmap.BitsPerPixel() / 8; }

// Every byte of every pixel random, including bit 15 of word pixels and the
// fourth byte of 32-bit pixels, which no pass may let through.
inline Bitmap RandomPicture(int width, int height, TPixelFormat format, std::mt19937& random,
                            bool topDown = false) {
  Bitmap picture(width, height, format);
  picture.SetTopDown(topDown);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width * BytesPerPixel(picture); ++x) row[x] = static_cast<std::uint8_t>(byte(random));
  }
  return picture;
}

// An 8-bit mask with many fully opaque and fully transparent pixels.
inline Bitmap RandomMask(int width, int height, std::mt19937& random) {
  Bitmap mask(width, height, TPixelFormat::pf8bit);
  std::uniform_int_distribution<int> kind(0, 3), byte(0, 255);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = mask.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int k = kind(random);
      row[x] = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : byte(random));
    }
  }
  return mask;
}

// The pixel bytes, rows top to bottom, without row padding.
inline std::vector<std::uint8_t> Pixels(const Bitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  if (bitmap.Empty()) return bytes;
  const int rowBytes = bitmap.Width() * bitmap.BitsPerPixel() / 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  return bytes;
}

// A picture of one format whose pixels all hold the same bytes.
inline Bitmap Uniform(int width, int height, TPixelFormat format, std::vector<std::uint8_t> pixel) {
  Bitmap picture(width, height, format);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      for (std::size_t b = 0; b < pixel.size(); ++b) row[x * pixel.size() + b] = pixel[b];
    }
  }
  return picture;
}

inline std::uint16_t Word(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + 2 * x;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace quorvel::test
