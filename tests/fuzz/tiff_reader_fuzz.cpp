// libFuzzer target: the TIFF reader on arbitrary bytes, checked as every
// reader behind the picture reader interface is (picture_reader_fuzz.h):
// strips, tiles, planes and libtiff's RGBA conversion alike. Seeds:
// tests/fuzz/seeds/tiff and the test fixtures in tests/data/tiff.

#include <tiffio.h>

#include "imageio/tiff_reader.h"
#include "picture_reader_fuzz.h"

namespace {

// A TIFF's pixel holds all its samples, extra ones too (up to 65535 of
// them): the picture's size for the memory limit.
std::uint64_t DeclaredBytesPerPixel(const std::string& path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "rm");
  if (tiff == nullptr) return 3;
  std::uint16_t samples = 1;
  std::uint16_t bits = 8;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFClose(tiff);
  return std::uint64_t{samples} * ((bits + 7u) / 8u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvel::fuzzing::CheckReader("tiff", quorvel::MakeTiffReader, data, size, DeclaredBytesPerPixel);
}
