#include "convert/size_rules.h"

#include <cmath>
#include <limits>

#include "core/errors.h"

namespace quorvel {

namespace {

// The worked values of the rules (650 px at 9 % is 59, not 58) hold only
// with the x87 extended format: a 53-bit significand rounds the exact
// halves the other way, and a 113-bit one differently again.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the size rules need long double with a 64-bit significand (x87 extended)");

// side * (numerator / denominator), the quotient formed and rounded first,
// then rounded to an integer with ties to even (the default rounding mode).
// A side of a picture with pixels never becomes 0: that would be an empty
// output, a failure that looks like success.
std::int32_t ScaledSide(std::int32_t side, std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) throw EZeroDivide();
  const long double quotient = static_cast<long double>(numerator) / denominator;
  const long double product = static_cast<long double>(side) * quotient;
  long double rounded = std::nearbyint(product);
  if (rounded == 0 && side >= 1 && numerator > 0) rounded = 1;
  constexpr long double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr long double kHighest = std::numeric_limits<std::int32_t>::max();
  if (rounded < kLowest) return std::numeric_limits<std::int32_t>::min();
  if (rounded > kHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::optional<TTargetSize> ComputeTargetSize(std::int32_t width, std::int32_t height,
                                             const TConversionSettings& settings) {
  const std::int32_t threshold = settings.SizeThreshold;
  if (threshold != 0 && !(width > threshold && height > threshold)) return std::nullopt;

  const std::int32_t targetWidth = settings.TargetWidth;
  const std::int32_t targetHeight = settings.TargetHeight;
  if (targetWidth == 0 && targetHeight == 0) {
    const std::int32_t percent = settings.RelativePercent;
    if (percent == 0) return std::nullopt;
    return TTargetSize{ScaledSide(width, percent, 100), ScaledSide(height, percent, 100)};
  }
  if (targetHeight == 0) return TTargetSize{targetWidth, ScaledSide(height, targetWidth, width)};
  if (targetWidth == 0) return TTargetSize{ScaledSide(width, targetHeight, height), targetHeight};
  return TTargetSize{targetWidth, targetHeight};
}

}  // namespace quorvel
