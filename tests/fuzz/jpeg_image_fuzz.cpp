// libFuzzer target: ReadJpegFile and DecodeToBitmap on arbitrary bytes,
// then encoding the picture again. Every outcome but a picture or one of our
// exceptions is a finding.

#include <cstdint>

#include "fuzz_input_file.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string& path = fuzzing::InputPath("jpeg");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  TJPEGReader reader;
  Bitmap bitmap;
  try {
    reader.ReadJpegFile(path);
    if (fuzzing::SlowButLegal(reader.Width(), reader.Height())) return 0;
    reader.DecodeToBitmap(bitmap);
    // Small pictures go back through the encoder, as the program does.
    if (!bitmap.Empty() && static_cast<std::int64_t>(bitmap.Width()) * bitmap.Height() <= 4096) {
      TJPEGWriter writer;
      writer.SetJpegQuality(static_cast<std::uint8_t>(size));
      writer.SetSourceBitmap(bitmap);
      writer.WriteJpegFile(path + ".out");
    }
  } catch (const Exception&) {
  }
  return 0;
}
