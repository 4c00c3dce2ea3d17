// libFuzzer target: ReadJpegFile (which keeps the APP1, APP2 and APP13
// markers for the metadata and the ICC profile) and DecodeToBitmap on
// arbitrary bytes; the same file decoded row by row, which must give the
// same pixels or fail where the whole decode fails; its Exif orientation
// read and the picture turned upright by it; then, under each metadata
// policy, the picture encoded again, whole and as rows, with its profile
// and the metadata the policy keeps, which must read back as written. Every
// other outcome than a picture or one of our exceptions is a finding, and so
// is a step that takes more memory than the picture's size allows
// (fuzz_memory_budget.h; the metadata the outputs carry counts as the
// input's size).

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "fuzz_input_file.h"
#include "fuzz_memory_budget.h"
#include "imageio/exif_orientation.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "imageio/metadata_policy.h"
#include "resample/orientation.h"

namespace {

using namespace quorvel;

constexpr std::int64_t kSmallPixels = 4096;

// Decodes the file row by row and holds every row to whole's; whole is
// nothing when the whole decode failed, and then the rows must fail too.
void CheckRows(const std::string& path, const Bitmap* whole) {
  TJPEGReader reader;
  bool failed = false;
  try {
    reader.ReadJpegFile(path);
    const TJPEGRowLayout& layout = reader.StartRows();
    std::vector<std::uint8_t> row(layout.rowBytes);
    std::uint8_t* rows[] = {row.data()};
    for (std::int32_t y = 0; reader.State() == TJPEGReaderState::rsDecodingRows; ++y) {
      reader.ReadRows(rows);
      if (whole != nullptr && std::memcmp(row.data(), whole->ScanLine(y), row.size()) != 0) __builtin_trap();
    }
  } catch (const Exception&) {
    failed = true;
  }
  if (failed != (whole == nullptr)) __builtin_trap();
}

// Encodes picture (small) whole and as rows, with the profile and the
// metadata; the two streams must be the same bytes, and give back both.
void CheckEncoding(const Bitmap& picture, const std::vector<std::uint8_t>& iccProfile,
                   const TMetadataBlocks& metadata, std::uint8_t quality, const std::string& path) {
  TJPEGWriter whole;
  whole.SetJpegQuality(quality);
  whole.SetSourceBitmap(picture, iccProfile, metadata);
  whole.WriteJpegFile(path + ".whole");

  Bitmap colour = picture;
  colour.SetPixelFormat(TPixelFormat::pf24bit);
  std::vector<const std::uint8_t*> rows;
  for (std::int32_t y = 0; y < colour.Height(); ++y) rows.push_back(colour.ScanLine(y));
  TJPEGWriter streamed;
  streamed.SetJpegQuality(quality);
  streamed.StartRows(colour.Width(), colour.Height(), iccProfile, metadata);
  streamed.WriteRows(rows);
  streamed.WriteJpegFile(path + ".rows");

  if (ReadWholeFile(path + ".whole") != ReadWholeFile(path + ".rows")) __builtin_trap();
  TJPEGReader back;
  back.ReadJpegFile(path + ".rows");
  if (back.IccProfile() != iccProfile) __builtin_trap();
  if (back.Metadata() != metadata) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzzing::InputPath("jpeg");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  TJPEGReader reader;
  Bitmap bitmap;
  bool decoded = false;
  TOrientation orientation;
  std::uint64_t limit = 0;
  try {
    {
      const fuzzing::TMemoryWatch watch("ReadJpegFile", fuzzing::InputLimit(size));
      reader.ReadJpegFile(path);
    }
    orientation = ReadExifOrientation(reader.Metadata().exif);
    if (fuzzing::SlowButLegal(reader.Width(), reader.Height())) return 0;
    limit = fuzzing::PictureLimit(reader.Width(), reader.Height(), reader.DecodeBufferBytes()) + size * 10;
    const fuzzing::TMemoryWatch watch("DecodeToBitmap", limit);
    reader.DecodeToBitmap(bitmap);
    decoded = true;
  } catch (const Exception&) {
  }
  if (reader.State() == TJPEGReaderState::rsEmpty) return 0;  // the read failed
  const std::int64_t pixels = std::int64_t{reader.Width()} * reader.Height();
  if (pixels > kSmallPixels) return 0;
  {
    const fuzzing::TMemoryWatch watch("the rows", limit);
    CheckRows(path, decoded ? &bitmap : nullptr);
  }
  if (decoded) {
    // Turned upright as the run turns it: whole pixels, sides swapped for 5 to 8.
    Bitmap upright;
    const fuzzing::TMemoryWatch watch("TurnUprightInto", limit);
    TurnUprightInto(bitmap, orientation, upright);
    const bool swaps = orientation.SwapsSides();
    if (upright.Width() != (swaps ? bitmap.Height() : bitmap.Width())) __builtin_trap();
    if (upright.Height() != (swaps ? bitmap.Width() : bitmap.Height())) __builtin_trap();
  }
  if (decoded && !bitmap.Empty()) {
    // As the run makes it: turned upright, at its own size.
    const bool swaps = orientation.SwapsSides();
    const TPictureGeometry geometry{bitmap.Width(), bitmap.Height(), swaps ? bitmap.Height() : bitmap.Width(),
                                    swaps ? bitmap.Width() : bitmap.Height(), orientation, {}};
    for (const TMetadataPolicyName& policy : kMetadataPolicies) {
      const TMetadataResult kept = ApplyMetadataPolicy(policy.policy, reader.Metadata(), geometry);
      try {
        const fuzzing::TMemoryWatch watch("the encoding", limit);
        CheckEncoding(bitmap, reader.IccProfile(), kept.blocks, static_cast<std::uint8_t>(size), path);
      } catch (const Exception&) {
      }
    }
  }
  return 0;
}
