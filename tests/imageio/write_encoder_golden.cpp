// Writes the encoder's golden file anew: for a deliberate change of the
// encoder, or a libjpeg build whose float DCT rounds differently. The file
// is a change detector, written by the code it tests: check the change with
// the library's own encoding and the structure tests (JpegEncode) first;
// the golden-file test itself only compares.
//   write_encoder_golden [FILE]     default: the file in the source tree's tests/data

#include <cstdio>
#include <exception>
#include <string>

#include "encoder_golden.h"
#include "imageio/jpeg_writer.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  const std::string path =
      argc > 1 ? argv[1] : std::string(QUORVEL_TEST_DATA_DIR) + "/" + test::kEncoderGoldenName;
  try {
    TJPEGWriter writer;
    writer.SetJpegQuality(test::kEncoderGoldenQuality);
    writer.SetSourceBitmap(test::Pattern(test::kEncoderGoldenWidth, test::kEncoderGoldenHeight));
    writer.WriteJpegFile(path);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_encoder_golden: %s\n", error.what());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
