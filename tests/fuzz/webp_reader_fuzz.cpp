// libFuzzer target: the WebP reader on arbitrary bytes, checked as every
// reader behind the picture reader interface is (picture_reader_fuzz.h),
// libwebp's scaled decoding included. Seeds: tests/fuzz/seeds/webp and
// the test fixtures in tests/data/webp.

#include "imageio/webp_reader.h"
#include "picture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvel::fuzzing::CheckReader("webp", quorvel::MakeWebpReader, data, size);
}
