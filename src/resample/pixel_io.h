#pragma once
// How the Mitchell passes read and write the pixels of the four
// direct-colour formats, and walk rows. Internal to the module.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"

namespace quorvel {

constexpr int kChannels = 3;  // blue, green, red

// Reads and writes the three channels of one pixel as field values (a 6-bit
// green stays 0..63); the rest of the pixel (bit 15, byte 3) is ignored.
struct Io24 {
  static constexpr int kBytes = 3;
  static constexpr std::int32_t kMax[kChannels] = {255, 255, 255};
  static void Read(const std::uint8_t* p, std::int32_t* v) {
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
  static void Write(std::uint8_t* p, const std::int32_t* v) {
    p[0] = static_cast<std::uint8_t>(v[0]);
    p[1] = static_cast<std::uint8_t>(v[1]);
    p[2] = static_cast<std::uint8_t>(v[2]);
  }
};

struct Io32 : Io24 {
  static constexpr int kBytes = 4;  // byte 3 is neither read nor written
};

template <TColorMasks kMasks>
struct IoWord {
  static constexpr int kBytes = 2;
  // Where each field (blue, green, red) starts in the word, and its largest value.
  static constexpr int kShift[kChannels] = {std::countr_zero(kMasks.blue), std::countr_zero(kMasks.green),
                                            std::countr_zero(kMasks.red)};
  static constexpr std::int32_t kMax[kChannels] = {static_cast<std::int32_t>(kMasks.blue >> kShift[0]),
                                                   static_cast<std::int32_t>(kMasks.green >> kShift[1]),
                                                   static_cast<std::int32_t>(kMasks.red >> kShift[2])};
  static void Read(const std::uint8_t* p, std::int32_t* v) {
    const std::int32_t word = p[0] | (p[1] << 8);
    for (int c = 0; c < kChannels; ++c) v[c] = (word >> kShift[c]) & kMax[c];
  }
  static void Write(std::uint8_t* p, const std::int32_t* v) {
    const std::int32_t word = (v[0] << kShift[0]) | (v[1] << kShift[1]) | (v[2] << kShift[2]);
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
  }
};
using Io15 = IoWord<kMasks555>;
using Io16 = IoWord<kMasks565>;

// Sums are shifted right by 16 and clamped, never rounded. For s > max*65536,
// s >> 16 is at least max, so one min does both upper cases.
inline std::int32_t ClampSum(std::int32_t sum, std::int32_t max) {
  return std::min(std::max(sum, 0) >> 16, max);
}

// Rows as the passes address them: row 0 and a stride that is 0 for a
// raster of one row, so that row 1 is never asked for when it does not exist.
template <class Byte>
struct RowsOf {
  Byte* first = nullptr;
  std::ptrdiff_t stride = 0;
  Byte* Row(std::int64_t y) const { return first + y * stride; }
};
inline RowsOf<const std::uint8_t> ReadRows(const Bitmap& bitmap) {
  return {bitmap.ScanLine(0), bitmap.Height() >= 2 ? bitmap.RowStride() : 0};
}
inline RowsOf<std::uint8_t> WriteRows(Bitmap& bitmap) {
  return {bitmap.ScanLine(0), bitmap.Height() >= 2 ? bitmap.RowStride() : 0};
}

}  // namespace quorvel
