#pragma once
// How many rows pass between the codecs and their callers at a time.

#include <cstdint>

namespace quorvel {

// The rows every reader decodes and the JPEG writer encodes per call when
// they work on a whole raster, and the band a caller that streams rows
// hands over: 16, one MCU row of the 4:2:0 streams the writer makes, which
// the encoder takes in one step. A band costs a few rows of memory, never a
// picture.
inline constexpr std::int32_t kBandRows = 16;

}  // namespace quorvel
