/*
 * Gives picture readers their error texts, size limits and 24-bit output buffers. The two checks
 * only compare numbers and throw, so they must run before the memory is taken. ReadRowsInto starts
 * the reader, shapes the buffer to the size it reports, then has it write bands straight into the
 * buffer's scan lines. It checks no limit itself.
 */
#include "imageio/reader_support_internal.h"

#include <algorithm>

#include "imageio/row_band.h"

namespace quorvel {

std::string TNamedFile::Text(std::string_view fault) const {
  return std::string(kind) + " file: " + std::string(fault);
}

EInvalidGraphic TNamedFile::Fault(std::string_view fault) const { return EInvalidGraphic(Text(fault)); }

void TNamedFile::CheckWholePicture(std::int32_t width, std::int32_t height) const {
  // Widened before multiplying: 65536 x 65536 is 2^32, which 32 bits cannot hold. A picture of
  // exactly the limit passes.
  if (std::int64_t{width} * height <= Bitmap::kMaxPixels) return;
  throw EOutOfResources(Text(std::to_string(width) + " x " + std::to_string(height) +
                             " pixels are more than a picture held whole may have (" +
                             std::to_string(Bitmap::kMaxPixels) + ")"));
}

void TNamedFile::CheckDecodeBuffer(std::int32_t width, std::int32_t height, std::uint64_t bytes,
                                   std::string_view needer) const {
  if (bytes <= kMaxDecodeBufferBytes) return;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  throw EOutOfResources(Text(std::string(needer) + " of " + size +
                             " pixels needs more memory to be decoded than the " +
                             std::to_string(kMaxDecodeBufferBytes >> 20) + " MiB allowed"));
}

void SetUpWholePicture(Bitmap& buffer, std::int32_t width, std::int32_t height, bool topDown) {
  // Emptied first, so that old pixels are neither converted nor turned round.
  buffer.SetSize(0, 0);
  buffer.SetTopDown(topDown);
  buffer.SetPixelFormat(TPixelFormat::pf24bit);
  buffer.SetPalette({});
  buffer.SetSizeForOverwrite(width, height);
}

void GiveMissingRows(std::span<std::uint8_t* const> rows, std::int32_t width) {
  // Three bytes a pixel, so 100 pixels fill 300 bytes; any row padding stays untouched.
  for (std::uint8_t* row : rows) std::fill_n(row, static_cast<std::size_t>(width) * 3, kMissingLevel);
}

void GiveMissingRows(Bitmap& picture, std::int32_t firstRow) {
  // A negative firstRow grays the whole picture; one at or past the height changes nothing.
  for (std::int32_t y = std::max(firstRow, 0); y < picture.Height(); ++y) {
    std::fill_n(picture.ScanLine(y), static_cast<std::size_t>(picture.Width()) * 3, kMissingLevel);
  }
}

Bitmap& ReadRowsInto(TPictureReader& reader, const TDecodeRequest& request, Bitmap& buffer) {
  const TRowsSize size = reader.StartRows(request);
  SetUpWholePicture(buffer, size.width, size.height);
  std::uint8_t* rows[kBandRows] = {};
  for (std::int32_t y = 0; y < size.height;) {
    // The last band may be shorter: 40 rows go as 16, 16 and 8.
    const std::int32_t count = std::min(kBandRows, size.height - y);
    for (std::int32_t i = 0; i < count; ++i) rows[i] = buffer.ScanLine(y + i);
    // Advances by the rows reported, not those offered, so each call must return at least one for
    // the loop to end.
    y += reader.ReadRows(std::span(rows, static_cast<std::size_t>(count)));
  }
  return buffer;
}

}  // namespace quorvel
