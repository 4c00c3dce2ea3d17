#include "core/channel_scale.h"

namespace quorvel {

std::uint8_t ScaleChannelTo8Bits(std::uint32_t value, int bits) {
  const std::uint64_t max = bits >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << bits) - 1;
  // max is odd, so value * 255 / max never ends in exactly one half.
  return static_cast<std::uint8_t>((std::uint64_t{value} * 510 + max) / (max * 2));
}

std::uint8_t RepeatChannelTo8Bits(std::uint32_t value, int bits) {
  std::uint32_t wide = 0;
  int filled = 0;
  while (filled < 8) {
    wide = (wide << bits) | value;
    filled += bits;
  }
  return static_cast<std::uint8_t>(wide >> (filled - 8));
}

}  // namespace quorvel
