// libFuzzer target: the PNG reader on arbitrary bytes: the header, then the
// picture whole and, where the file gives rows, row by row, which must give
// the same pixels or fail where the whole decode fails. Every other outcome
// than a picture or one of our exceptions is a finding. Seeds: the test
// fixtures in tests/data/png.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "fuzz_input_file.h"
#include "imageio/png_reader.h"

namespace {

using namespace quorvel;

// Pictures up to this many pixels are checked row by row against the whole
// decode; of larger ones the first rows are read.
constexpr std::int64_t kSmallPixels = std::int64_t{1} << 16;
constexpr std::int32_t kFirstRows = 4;

// The first rowCount rows of the picture, or nothing when the decode failed.
bool ReadRows(TPictureReader& reader, const TDecodeRequest& request, std::int32_t rowCount,
              std::vector<std::uint8_t>& pixels) {
  try {
    const TRowsSize size = reader.StartRows(request);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    rowCount = std::min(rowCount, size.height);
    pixels.assign(rowBytes * static_cast<std::size_t>(rowCount), 0);
    for (std::int32_t y = 0; y < rowCount; ++y) {
      std::uint8_t* rows[] = {pixels.data() + rowBytes * static_cast<std::size_t>(y)};
      if (reader.ReadRows(rows) != 1) __builtin_trap();
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzzing::InputPath("png");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  const std::unique_ptr<TPictureReader> reader = MakePngReader();
  try {
    reader->Open(path);
  } catch (const Exception&) {
    return 0;
  }
  const TPictureHeader& header = reader->Header();
  if (header.orientation < 1 || header.orientation > 8 || header.width <= 0 || header.height <= 0) __builtin_trap();
  if (fuzzing::SlowButLegal(header.width, header.height)) return 0;
  TDecodeRequest request;
  request.background = {data[size / 2], data[size / 3], data[size - 1]};

  Bitmap buffer;
  bool whole = false;
  std::vector<std::uint8_t> wholePixels;
  try {
    const Bitmap& picture = reader->ReadPicture(request, buffer);
    if (picture.Width() != header.width || picture.Height() != header.height) __builtin_trap();
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      wholePixels.insert(wholePixels.end(), row, row + static_cast<std::size_t>(picture.Width()) * 3);
    }
    whole = true;
  } catch (const Exception&) {
  }
  if (!reader->GivesRows()) return 0;
  std::vector<std::uint8_t> rowPixels;
  if (std::int64_t{header.width} * header.height > kSmallPixels) {
    // Too large to be read whole (or slow): its first rows, which need no
    // raster, must come or fail without harm.
    ReadRows(*reader, request, kFirstRows, rowPixels);
    return 0;
  }
  const bool rows = ReadRows(*reader, request, header.height, rowPixels);
  if (rows != whole || (rows && rowPixels != wholePixels)) __builtin_trap();
  return 0;
}
