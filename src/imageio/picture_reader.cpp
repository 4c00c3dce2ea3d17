/*
 * Gives the format readers shared groundwork: size checks that throw before memory is taken, one
 * wording for faults, and a raster filled row by row. Both checks build their text with
 * PictureFileText, so messages start alike. ReadRowsInto starts the decode, prepares the buffer
 * through SetUpWholePicture, then asks for bands of rows until the height is reached.
 */
#include "imageio/picture_reader.h"

#include <algorithm>

#include "core/errors.h"
#include "imageio/jpeg_band.h"

namespace quorvel {

void CheckWholePictureSize(std::string_view fileKind, const std::string& path, std::int32_t width,
                           std::int32_t height) {
  // Multiplied in 64 bits, since 65536 x 65536 would overflow 32; a picture of exactly kMaxPixels
  // passes.
  if (std::int64_t{width} * height <= Bitmap::kMaxPixels) return;
  throw EOutOfResources(PictureFileText(fileKind, path,
                                        std::to_string(width) + " x " + std::to_string(height) +
                                            " pixels are more than a picture held whole may have (" +
                                            std::to_string(Bitmap::kMaxPixels) + ")"));
}

void CheckDecodeBufferBytes(std::string_view fileKind, const std::string& path, std::int32_t width,
                            std::int32_t height, std::uint64_t bytes, std::string_view needer) {
  if (bytes <= kMaxDecodeBufferBytes) return;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // The limit is shown in MiB: 2^30 bytes shifted right by 20 give 1024.
  throw EOutOfResources(PictureFileText(fileKind, path,
                                        std::string(needer) + " of " + size +
                                            " pixels needs more memory to be decoded than the " +
                                            std::to_string(kMaxDecodeBufferBytes >> 20) + " MiB allowed"));
}

std::string PictureFileText(std::string_view fileKind, const std::string& path, std::string_view fault) {
  return std::string(fileKind) + " file \"" + path + "\": " + std::string(fault);
}

void SetUpWholePicture(Bitmap& buffer, std::int32_t width, std::int32_t height, bool topDown) {
  // Emptied first, so that old pixels are neither converted nor turned round.
  buffer.SetSize(0, 0);
  buffer.SetTopDown(topDown);
  buffer.SetPixelFormat(TPixelFormat::pf24bit);
  buffer.SetPalette({});
  buffer.SetSizeForOverwrite(width, height);
}

Bitmap& ReadRowsInto(TPictureReader& reader, const TDecodeRequest& request, Bitmap& buffer) {
  const TRowsSize size = reader.StartRows(request);
  // Sized by what StartRows answered, not by the header, since a fast decode may give fewer and
  // shorter rows.
  SetUpWholePicture(buffer, size.width, size.height);
  std::uint8_t* rows[kJpegBandRows] = {};
  for (std::int32_t y = 0; y < size.height;) {
    const std::int32_t count = std::min(kJpegBandRows, size.height - y);
    for (std::int32_t i = 0; i < count; ++i) rows[i] = buffer.ScanLine(y + i);
    // The reader may give fewer rows than asked: y moves on by what came, and the pointers are set
    // again from there.
    const std::int32_t got = reader.ReadRows(std::span(rows, static_cast<std::size_t>(count)));
    // A reader gives every row or throws; one that stops early would leave
    // rows nobody wrote.
    if (got <= 0) throw EInvalidGraphicOperation("the picture's rows ended at row " + std::to_string(y));
    y += got;
  }
  return buffer;
}

}  // namespace quorvel
