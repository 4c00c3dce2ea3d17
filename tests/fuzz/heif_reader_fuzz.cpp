// libFuzzer target: the HEIF reader (libheif with libde265 and dav1d, each
// behind a plugin of ours) on arbitrary bytes, checked as every reader
// behind the picture reader interface is (picture_reader_fuzz.h). Seeds:
// tests/fuzz/seeds/heif and the test fixtures in tests/data/heif, HEIC and
// AVIF alike.

#include "imageio/heif_reader.h"
#include "picture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvel::fuzzing::CheckReader("heif", quorvel::MakeHeifReader, data, size);
}
