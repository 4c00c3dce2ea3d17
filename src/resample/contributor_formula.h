#pragma once
// The arithmetic of the weight tables, written once for a number type with a
// 64-bit significand: TExtended, which the program uses, or long double
// where that is the x87 extended format, which the tests hold it to.
// Internal to the module (and its tests and benchmarks).

#include <cmath>
#include <cstdint>

#include "core/extended.h"
#include "resample/contributors.h"

namespace quorvel {

// long double under the names TExtended gives its operations.
inline long double RoundToSingle(long double value) { return static_cast<float>(value); }
inline long double Abs(long double value) { return std::fabs(value); }
inline std::int64_t ToInteger(long double value) { return std::llrint(value); }

// Mitchell-Netravali cubic with B = C = 1/3, for a distance 0 <= x < 2. The
// constants are the nearest values of the number type; the order of
// evaluation is part of the result.
template <typename Number>
Number MitchellWeight(Number x) {
  static constexpr Number kSevenSixths = Number(7) / Number(6);
  static constexpr Number kEightNinths = Number(8) / Number(9);
  static constexpr Number kMinusSevenEighteenths = Number(-7) / Number(18);
  static constexpr Number kTenThirds = Number(10) / Number(3);
  static constexpr Number kSixteenNinths = Number(16) / Number(9);
  if (x < 1) {
    return ((kSevenSixths * x - 2) * x * x) + kEightNinths;
  }
  return (((kMinusSevenEighteenths * x + 2) * x - kTenThirds) * x) + kSixteenNinths;
}

// Reflects a position into 0..length-1: about pixel 0 without repeating it
// on the left, about the border repeating the last pixel on the right. The
// reflection alone can still miss the source (lengths of 1, or a shrink to 2
// whose window reaches one past the far edge), so the result is clamped.
inline std::int32_t Mirror(std::int64_t position, std::int64_t length) {
  if (position < 0) {
    position = -position;
  } else if (position >= length) {
    position = 2 * length - position - 1;
  }
  if (position < 0) position = 0;
  if (position > length - 1) position = length - 1;
  return static_cast<std::int32_t>(position);
}

// The table for n source and m target positions (both at least 1): the
// named intermediates rounded to single precision, weights rounded to
// 16.16 with ties to even. Throws std::bad_alloc.
template <typename Number>
TContributorTable BuildContributorTable(std::int64_t n, std::int64_t m) {
  const auto fixed = [](Number weight) { return static_cast<std::int32_t>(ToInteger(weight * 65536)); };
  TContributorTable table(static_cast<std::size_t>(m));
  if (m < n) {
    const Number scale = RoundToSingle(Number(m) / Number(n));
    const std::size_t room = static_cast<std::size_t>(4 * n / m + 1);
    for (std::int64_t i = 0; i < m; ++i) {
      TContributorList& list = table[static_cast<std::size_t>(i)];
      list.Items.resize(room);
      // Window bounds in 64 bits; for lengths whose products fit in 32 bits
      // they are the same as the 32-bit ones.
      const std::int64_t first = ((i - 2) * n - m + 1) / m;
      const std::int64_t last = ((i + 2) * n + m - 1) / m;
      std::int32_t count = 0;
      for (std::int64_t j = first; j <= last; ++j) {
        const Number x = RoundToSingle(Abs(Number(i) - Number(j) * scale));
        if (x >= 2) continue;
        list.Items[static_cast<std::size_t>(count)] = {Mirror(j, n), fixed(MitchellWeight(x) * scale)};
        ++count;
      }
      list.LastIndex = count - 1;
    }
  } else {
    const Number scale = RoundToSingle(Number(n) / Number(m));
    for (std::int64_t i = 0; i < m; ++i) {
      TContributorList& list = table[static_cast<std::size_t>(i)];
      list.Items.resize(5);
      const Number centre = RoundToSingle(Number(i) * scale);
      const std::int64_t first = (i * n - 3 * m + 1) / m;
      const std::int64_t last = (i * n + 3 * m - 1) / m;
      std::int32_t count = 0;
      for (std::int64_t j = first; j <= last; ++j) {
        const Number x = RoundToSingle(Abs(centre - Number(j)));
        if (x >= 2) continue;
        list.Items[static_cast<std::size_t>(count)] = {Mirror(j, n), fixed(MitchellWeight(x))};
        ++count;
      }
      list.LastIndex = count - 1;
    }
  }
  return table;
}

}  // namespace quorvel
