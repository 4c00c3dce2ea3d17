#pragma once
// Widening a colour channel of a few bits to the 8 bits of a 24-bit pixel.
// Two rules, each where its outputs are established; both give 0 for 0 and
// 255 for the channel's largest value.

#include <cstdint>

namespace quorvel {

// round(value x 255 / max), max = 2^bits - 1: the nearest 8-bit level, for
// channels of 1 to 32 bits. Bit-field bitmap files of every layout but
// 5-5-5 and 5-6-5 are read this way, and every channel wider than 8 bits is
// converted this way.
std::uint8_t ScaleChannelTo8Bits(std::uint32_t value, int bits);

// The bits repeated until 8 are filled (5 bits abcde give abcdeabc), for
// channels of 1 to 8 bits: the same as ScaleChannelTo8Bits up to 4 bits and
// at most one level off for 5 to 7 (5-bit 3 gives 24, not 25), and taking
// the top bits back gives the channel again. The 5-5-5 and 5-6-5 rasters
// (and so the outputs of 16-bit bitmap files) have always become 24 bits
// this way; raster conversions use it for every channel of up to 8 bits.
std::uint8_t RepeatChannelTo8Bits(std::uint32_t value, int bits);

}  // namespace quorvel
