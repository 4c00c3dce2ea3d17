// libFuzzer target: the PNG reader on arbitrary bytes, checked as every
// reader behind the picture reader interface is (picture_reader_fuzz.h).
// Seeds: tests/fuzz/seeds/png and the test fixtures in tests/data/png.

#include "imageio/png_reader.h"
#include "picture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvel::fuzzing::CheckReader("png", quorvel::MakePngReader, data, size);
}
