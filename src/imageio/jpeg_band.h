#pragma once
// How many rows pass between the JPEG codec and its callers at a time.

#include <cstdint>

namespace quorvel {

// The rows the reader decodes and the writer encodes per library call when
// they work on a whole raster, and the band a caller that streams rows hands
// over: 16, one MCU row of the 4:2:0 streams the writer makes, which the
// encoder takes in one step. A band costs a few rows of memory, never a
// picture.
inline constexpr std::int32_t kJpegBandRows = 16;

}  // namespace quorvel
