#pragma once
// What the picture readers share behind the interface (picture_reader.h):
// how their messages name the format, the limits they check before they take
// memory, the memory they take for a decode, and a whole picture made of
// their own rows. Nothing outside src/imageio includes this.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "core/errors.h"
#include "imageio/picture_reader.h"

namespace quorvel {

// The file a reader has open, and how its messages of its own name what
// was read: KIND file: FAULT. The file's path is not in them: whoever shows
// a message names the file beside it, once.
struct TNamedFile {
  std::string_view kind;  // how people name the format: "PNG"
  std::string path;       // for the reader's own use (to open it again)

  std::string Text(std::string_view fault) const;
  // A file the reader cannot read: EInvalidGraphic with Text(fault).
  EInvalidGraphic Fault(std::string_view fault) const;

  // For a picture about to be held whole: throws EOutOfResources when
  // width x height is more than Bitmap::kMaxPixels, with a text that names
  // its size, before any pixel memory is taken.
  void CheckWholePicture(std::int32_t width, std::int32_t height) const;
  // For bytes of memory about to be taken for a decode beyond the raster
  // (TPictureReader::DecodeBufferBytes): throws EOutOfResources when they
  // are more than kMaxDecodeBufferBytes, with a text that names its size
  // and what needs them ("an interlaced picture"), before they
  // are taken.
  void CheckDecodeBuffer(std::int32_t width, std::int32_t height, std::uint64_t bytes,
                         std::string_view needer) const;
};

// Makes buffer count elements long for a decode; memory that runs out is
// EOutOfMemory, the text the user sees, not std::bad_alloc.
template <typename T>
void ResizeDecodeBuffer(std::vector<T>& buffer, std::uint64_t count) {
  try {
    if (count > buffer.max_size()) throw std::bad_alloc();
    buffer.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

// Makes buffer a 24-bit raster of width x height for a reader that then
// writes every pixel of it, its rows top first in memory when topDown (for
// a library that fills rows at a positive stride). The old pixels are
// dropped, neither converted nor turned. Throws what
// Bitmap::SetSizeForOverwrite throws.
void SetUpWholePicture(Bitmap& buffer, std::int32_t width, std::int32_t height, bool topDown = false);

// The rows a damaged file does not give, width pixels each: kMissingLevel
// gray. For a whole picture, its rows from firstRow on.
void GiveMissingRows(std::span<std::uint8_t* const> rows, std::int32_t width);
void GiveMissingRows(Bitmap& picture, std::int32_t firstRow);

// ReadPicture for a reader that gives rows: its rows into buffer as a
// 24-bit raster. The caller checks the raster limit first.
Bitmap& ReadRowsInto(TPictureReader& reader, const TDecodeRequest& request, Bitmap& buffer);

}  // namespace quorvel
