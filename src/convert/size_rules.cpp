#include "convert/size_rules.h"

#include <algorithm>
#include <limits>

#include "core/extended.h"

namespace quorvel {

namespace {

// side * (numerator / denominator), the quotient formed and rounded first,
// then rounded to an integer with ties to even, with a 64-bit significand:
// the worked values of the rules hold only so (650 px at 9 % is 59, not 58;
// a 53-bit significand rounds the exact halves the other way, and a 113-bit
// one differently again). Dividing by a side of 0 throws EZeroDivide.
// A side of a picture with pixels never becomes 0: that would be an empty
// output, a failure that looks like success.
std::int32_t ScaledSide(std::int32_t side, std::int32_t numerator, std::int32_t denominator) {
  const TExtended quotient = TExtended(numerator) / TExtended(denominator);
  std::int64_t rounded = ToInteger(TExtended(side) * quotient);  // at most 2^62 in magnitude
  if (rounded == 0 && side >= 1 && numerator > 0) rounded = 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<TTargetSize> ComputeTargetSize(std::int32_t width, std::int32_t height,
                                             const TConversionRequest& request) {
  const std::int32_t threshold = request.SizeThreshold;
  if (threshold != 0 && !(width > threshold && height > threshold)) return std::nullopt;

  const std::int32_t targetWidth = request.TargetWidth;
  const std::int32_t targetHeight = request.TargetHeight;
  if (targetWidth == 0 && targetHeight == 0) {
    const std::int32_t percent = request.RelativePercent;
    if (percent == 0) return std::nullopt;
    return TTargetSize{ScaledSide(width, percent, 100), ScaledSide(height, percent, 100)};
  }
  const auto widthRule = [&] { return TTargetSize{targetWidth, ScaledSide(height, targetWidth, width)}; };
  const auto heightRule = [&] { return TTargetSize{ScaledSide(width, targetHeight, height), targetHeight}; };
  if (targetHeight == 0) return widthRule();
  if (targetWidth == 0) return heightRule();
  if (!request.FitInsideBox || targetWidth < 0 || targetHeight < 0) return TTargetSize{targetWidth, targetHeight};
  // Fitting never enlarges. The quotients are compared exactly, in
  // integers: targetWidth / width <= targetHeight / height.
  if (width <= targetWidth && height <= targetHeight) return std::nullopt;
  return std::int64_t{targetWidth} * height <= std::int64_t{targetHeight} * width ? widthRule() : heightRule();
}

}  // namespace quorvel
