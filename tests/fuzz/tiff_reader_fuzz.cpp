// libFuzzer target: the TIFF reader on arbitrary bytes, checked as every
// reader behind the picture reader interface is (picture_reader_fuzz.h):
// strips, tiles, planes and libtiff's RGBA conversion alike. Seeds:
// tests/fuzz/seeds/tiff and the test fixtures in tests/data/tiff.

#include "imageio/tiff_reader.h"
#include "picture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvel::fuzzing::CheckReader("tiff", quorvel::MakeTiffReader, data, size);
}
