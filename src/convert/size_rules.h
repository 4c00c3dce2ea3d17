#pragma once
// Which size a converted picture gets.

#include <cstdint>
#include <optional>

#include "convert/conversion_request.h"

namespace quorvel {

struct TTargetSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const TTargetSize&, const TTargetSize&) = default;
};

// The size the threshold, absolute and relative rules of request give a
// picture of width x height, or nothing when the rules leave it alone (below
// the threshold, no side set and 0 percent, or inside the box it is to fit
// in). Fitting in a box, the side whose quotient (box side / picture side)
// is the smaller is the box's, and the other is derived from it as the
// width and height rules derive theirs. A derived side is the other
// side times a quotient formed first, both in 64-bit-significand arithmetic,
// rounded to the nearest integer with ties to even, and at least 1 where it
// would round to 0 from a side of at least 1; it may be negative (from a
// negative side set) or 0 (from a side of 0).
// A side beyond the 32-bit range is held at the range's end. Throws
// EZeroDivide ("Gleitkommadivision durch Null") when a side must be derived
// from a side of 0.
std::optional<TTargetSize> ComputeTargetSize(std::int32_t width, std::int32_t height,
                                             const TConversionRequest& request);

}  // namespace quorvel
