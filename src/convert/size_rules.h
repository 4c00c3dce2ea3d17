#pragma once
// Which size a converted picture gets.

#include <cstdint>

#include "convert/conversion.h"
#include "resample/bitmap.h"

namespace quorvel {

// Resizes bitmap (Mitchell) by the threshold, absolute and relative rules of
// settings, or leaves it alone. Throws EZeroDivide ("Gleitkommadivision durch
// Null") when a side must be derived from a side of 0; resize errors pass on.
void ApplySizeRules(Bitmap& bitmap, const TConversionSettings& settings);

// Resizes bitmap (Mitchell) only when the size differs; otherwise the bitmap
// is not touched at all.
void ResizeIfDifferent(Bitmap& bitmap, std::int32_t newWidth, std::int32_t newHeight);

}  // namespace quorvel
