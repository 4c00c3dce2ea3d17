#pragma once
// TExtended: binary floating point with a 64-bit significand, every operation
// rounded to the nearest value with ties to even. These are the bits of the
// x87 extended format, in plain C++, so that every compiler and processor
// computes the same weights and sizes: long double has this format only with
// GCC and Clang on x86; it has a 113-bit significand on aarch64 and 53 bits
// with MSVC.
//
// Domain: finite values only. The exponent is an int that neither overflows
// nor underflows, so a result equals x87's wherever x87's is a normal number
// (magnitudes from 2^-16382 to below 2^16384); where x87 would give infinity
// or a subnormal, this type keeps the exact exponent instead. Integers up to
// 2^63 in magnitude are exact. Dividing by zero throws EZeroDivide, the
// error of a floating-point division by zero. RoundToSingle assumes a
// value inside float's normal range (2^-126 to below 2^128) or zero. The
// weight tables and size rules stay far inside all of these: their integers
// are 32-bit, their quotients lie between 2^-31 and 2^31, and every value
// they round to single precision is 0 or between 2^-100 and 2^33.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace quorvel {

class TExtended {
 public:
  // The sign, exponent and significand of a value: significand * 2^(exponent
  // - 63), the significand's top bit set, or a significand of 0 for zero
  // (whose sign is kept, as IEEE keeps it).
  struct TParts {
    bool negative = false;
    std::int32_t exponent = 0;
    std::uint64_t significand = 0;
    friend constexpr bool operator==(const TParts&, const TParts&) = default;
  };

  constexpr TExtended() = default;  // +0
  // Exact, like an integer converted to long double. Not explicit, so that
  // formulas read as they do with built-in types (x * x - 2).
  constexpr TExtended(std::int64_t value)
      : parts_(FromMagnitude(value < 0, value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                  : static_cast<std::uint64_t>(value))) {}
  // A double would otherwise turn into an integer on the way in.
  template <std::floating_point Floating>
  TExtended(Floating) = delete;

  // The value of parts whose significand has its top bit set, or is 0.
  static constexpr TExtended FromParts(const TParts& parts) { return TExtended(parts); }
  constexpr TParts Parts() const { return parts_; }

  friend constexpr TExtended operator-(TExtended value) {
    value.parts_.negative = !value.parts_.negative;
    return value;
  }
  friend constexpr TExtended operator+(TExtended a, TExtended b) { return Add(a.parts_, b.parts_); }
  friend constexpr TExtended operator-(TExtended a, TExtended b) { return Add(a.parts_, (-b).parts_); }
  friend constexpr TExtended operator*(TExtended a, TExtended b) {
    const bool negative = a.parts_.negative != b.parts_.negative;
    if (a.IsZero() || b.IsZero()) return TExtended(TParts{negative, 0, 0});
    TWide product = Multiply(a.parts_.significand, b.parts_.significand);
    std::int32_t exponent = a.parts_.exponent + b.parts_.exponent + 1;
    if ((product.high & kTopBit) == 0) {
      product = {(product.high << 1) | (product.low >> 63), product.low << 1};
      --exponent;
    }
    if (RoundsUp(product.high, product.low, 64) && ++product.high == 0) {
      product.high = kTopBit;
      ++exponent;
    }
    return TExtended(TParts{negative, exponent, product.high});
  }
  // Throws EZeroDivide when b is zero.
  friend constexpr TExtended operator/(TExtended a, TExtended b) {
    if (b.IsZero()) throw EZeroDivide();
    const bool negative = a.parts_.negative != b.parts_.negative;
    if (a.IsZero()) return TExtended(TParts{negative, 0, 0});
    return Round(negative, a.parts_.exponent - b.parts_.exponent,
                 Quotient(a.parts_.significand, b.parts_.significand));
  }

  // +0 and -0 are equal.
  friend constexpr bool operator==(TExtended a, TExtended b) { return (a <=> b) == 0; }
  friend constexpr std::weak_ordering operator<=>(TExtended a, TExtended b) {
    const int signA = a.Sign(), signB = b.Sign();
    if (signA != signB || signA == 0) return signA <=> signB;
    const std::weak_ordering magnitude =
        a.parts_.exponent != b.parts_.exponent ? a.parts_.exponent <=> b.parts_.exponent
                                               : a.parts_.significand <=> b.parts_.significand;
    return signA > 0 ? magnitude : 0 <=> magnitude;
  }

  friend constexpr TExtended Abs(TExtended value) {
    value.parts_.negative = false;
    return value;
  }

  // The nearest IEEE single-precision value, ties to even, as a TExtended
  // (what storing into a float and reading it back gives).
  friend constexpr TExtended RoundToSingle(TExtended value) {
    if (value.IsZero()) return value;
    constexpr int kDropped = 64 - std::numeric_limits<float>::digits;
    TParts parts = value.parts_;
    std::uint64_t kept = parts.significand >> kDropped;
    if (RoundsUp(kept, parts.significand & LowBits(kDropped), kDropped)) ++kept;
    if (kept >> (64 - kDropped)) {
      kept >>= 1;
      ++parts.exponent;
    }
    parts.significand = kept << kDropped;
    return TExtended(parts);
  }

  // The nearest integer, ties to even, keeping the sign of a zero (what
  // nearbyint gives in the default rounding mode).
  friend constexpr TExtended RoundToInteger(TExtended value) {
    const TParts& parts = value.parts_;
    if (value.IsZero() || parts.exponent >= 63) return value;
    if (parts.exponent < -1) return TExtended(TParts{parts.negative, 0, 0});
    const int fractionBits = 63 - parts.exponent;  // 1 to 64
    std::uint64_t integer = fractionBits == 64 ? 0 : parts.significand >> fractionBits;
    if (RoundsUp(integer, parts.significand & LowBits(fractionBits), fractionBits)) ++integer;
    return TExtended(FromMagnitude(parts.negative, integer));
  }

  // RoundToInteger as a 64-bit integer (what llrint gives); a value beyond
  // that range is held at its ends.
  friend constexpr std::int64_t ToInteger(TExtended value) {
    const TParts parts = RoundToInteger(value).parts_;
    if (parts.significand == 0) return 0;
    if (parts.exponent >= 63) {
      return parts.negative ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
    }
    const auto magnitude = static_cast<std::int64_t>(parts.significand >> (63 - parts.exponent));
    return parts.negative ? -magnitude : magnitude;
  }

 private:
  // A 128-bit unsigned number in two halves, since not every compiler has one.
  struct TWide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
  };

  static constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

  explicit constexpr TExtended(const TParts& parts) : parts_(parts) {}

  constexpr bool IsZero() const { return parts_.significand == 0; }
  constexpr int Sign() const { return IsZero() ? 0 : parts_.negative ? -1 : 1; }

  // The lowest `bits` bits set, for 1 <= bits <= 64.
  static constexpr std::uint64_t LowBits(int bits) {
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  }

  // Whether kept must grow by one when the `bits` bits below it, dropped,
  // are cut off: to nearest, ties to even. 1 <= bits <= 64.
  static constexpr bool RoundsUp(std::uint64_t kept, std::uint64_t dropped, int bits) {
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    return dropped > half || (dropped == half && (kept & 1) != 0);
  }

  static constexpr TParts FromMagnitude(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) return {negative, 0, 0};
    const int shift = std::countl_zero(magnitude);
    return {negative, 63 - shift, magnitude << shift};
  }

  static constexpr TWide Multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xffffffffu)};
  }

  // a * 2^127 / b for significands a and b (top bits set), a value of 2^126
  // to below 2^128, to its 66 highest bits (all that rounding to 64 bits
  // looks at besides the rest), with its lowest bit set when there is a
  // rest: it rounds as the exact quotient does.
  static constexpr TWide Quotient(std::uint64_t a, std::uint64_t b) {
    TWide quotient;
    std::uint64_t remainder = a;
    bool carry = false;  // the remainder's 65th bit
    for (int bit = 127; bit >= 62; --bit) {
      if (carry || remainder >= b) {
        remainder -= b;
        (bit >= 64 ? quotient.high : quotient.low) |= std::uint64_t{1} << (bit & 63);
      }
      carry = (remainder & kTopBit) != 0;
      remainder <<= 1;
    }
    if (carry || remainder != 0) quotient.low |= 1;
    return quotient;
  }

  // significand * 2^(64 - distance) as 128 bits, with the lowest bit set
  // when a bit that was set is shifted out. The caller rounds 62 or more
  // bits above the lowest, where this rounds as the exact value does.
  static constexpr TWide Aligned(std::uint64_t significand, std::int64_t distance) {
    if (distance == 0) return {significand, 0};
    if (distance < 64) return {significand >> distance, significand << (64 - distance)};
    if (distance >= 128) return {0, 1};
    const int shift = static_cast<int>(distance - 64);
    const bool lost = shift > 0 && (significand & LowBits(shift)) != 0;
    return {0, (significand >> shift) | (lost ? 1u : 0u)};
  }

  // wide * 2^(exponent - 127), rounded to 64 bits.
  static constexpr TExtended Round(bool negative, std::int32_t exponent, TWide wide) {
    if (wide.high == 0) {
      if (wide.low == 0) return TExtended(TParts{negative, 0, 0});
      wide = {wide.low, 0};
      exponent -= 64;
    }
    const int shift = std::countl_zero(wide.high);
    if (shift > 0) {
      wide = {(wide.high << shift) | (wide.low >> (64 - shift)), wide.low << shift};
      exponent -= shift;
    }
    if (RoundsUp(wide.high, wide.low, 64) && ++wide.high == 0) {
      wide.high = kTopBit;
      ++exponent;
    }
    return TExtended(TParts{negative, exponent, wide.high});
  }

  static constexpr TExtended Add(TParts a, TParts b) {
    if (b.significand == 0) {
      // -0 + -0 is -0; every other sum of zeros is +0.
      if (a.significand == 0) a.negative = a.negative && b.negative;
      return TExtended(a);
    }
    if (a.significand == 0) return TExtended(b);
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
      const TParts larger = b;
      b = a;
      a = larger;
    }
    // |a| >= |b|; both as 128 bits with a's top bit at the top.
    const std::int64_t distance = std::int64_t{a.exponent} - b.exponent;
    const TWide small = Aligned(b.significand, distance);
    if (a.negative == b.negative) {
      const TWide sum{a.significand + small.high, small.low};
      if (sum.high >= a.significand) return Round(a.negative, a.exponent, sum);
      // Carried out of 128 bits: one bit down, the bit shifted out kept.
      return Round(a.negative, a.exponent + 1,
                   {kTopBit | (sum.high >> 1), (sum.low >> 1) | (sum.high << 63) | (sum.low & 1)});
    }
    // An exact cancellation is +0.
    const TWide difference{a.significand - small.high - (small.low != 0 ? 1 : 0), 0 - small.low};
    return Round(difference.high == 0 && difference.low == 0 ? false : a.negative, a.exponent, difference);
  }

  TParts parts_;
};

}  // namespace quorvel
