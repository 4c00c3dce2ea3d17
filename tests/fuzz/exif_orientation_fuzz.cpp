// libFuzzer target: ReadExifOrientation on arbitrary APP1 payloads. A read
// outside the payload is reported by the sanitizers; an answer outside 1..8
// is a finding too.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "imageio/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int orientation = quorvel::ReadExifOrientation(std::span<const std::uint8_t>(data, size));
  if (orientation < 1 || orientation > 8) std::abort();
  return 0;
}
