/*
 * Drives a row-by-row decode around the steps each format supplies. StartRows takes the picture's
 * size from BeginRows, then ReadRows calls DecodeRows until the rows asked for are filled. The
 * counters they share keep a decode within the picture's height.
 */
#include "imageio/picture_reader.h"

#include <algorithm>

#include "core/errors.h"
#include "imageio/reader_support_internal.h"

namespace quorvel {

void TPictureReader::Open(const std::string& path) {
  rowsGiven_ = 0;
  rowsLeft_ = 0;
  dataEnded_ = false;
  damage_.clear();
  OpenFile(path);
}

void TPictureReader::NoteDamage(std::string reason) {
  if (damage_.empty()) damage_ = std::move(reason);
}

void TPictureReader::EndPictureData(std::string reason) {
  NoteDamage(std::move(reason));
  dataEnded_ = true;
}

TRowsSize TPictureReader::StartRows(const TDecodeRequest& request) {
  // Cleared before anything can throw, so ReadRows after a failed start gives 0 rows; damage_
  // stays, keeping what Open noted.
  rowsGiven_ = 0;
  rowsLeft_ = 0;
  dataEnded_ = false;
  if (!GivesRows()) throw EInvalidGraphicOperation("this file is decoded whole, not row by row");
  const TRowsSize size = BeginRows(request);
  rowsLeft_ = size.height;
  rowsWidth_ = size.width;
  return size;
}

std::int32_t TPictureReader::ReadRows(std::span<std::uint8_t* const> rows) {
  const auto wanted = static_cast<std::int32_t>(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(rowsLeft_)));
  std::int32_t done = 0;
  try {
    while (done < wanted) {
      const auto rest = rows.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(wanted - done));
      // When DecodeRows gave 3 of 8 rows and called EndPictureData, this pass fills the other 5.
      if (dataEnded_) {
        GiveMissingRows(rest, rowsWidth_);
        done = wanted;
        break;
      }
      const std::int32_t got = DecodeRows(rest);
      // Rows that never come would leave the picture's end to chance; those
      // after the end of a damaged file's data come gray.
      if (got < 0 || got > wanted - done || (got == 0 && !dataEnded_)) {
        throw EInvalidGraphicOperation("the picture's rows ended at row " + std::to_string(rowsGiven_ + done));
      }
      done += got;
    }
  } catch (...) {
    // With no rows left, a later call returns 0 instead of decoding on after the failure.
    rowsLeft_ = 0;
    throw;
  }
  rowsGiven_ += done;
  rowsLeft_ -= done;
  return done;
}

// StartRows gets here only if a format's GivesRows() says yes without overriding this.
TRowsSize TPictureReader::BeginRows(const TDecodeRequest&) {
  throw EInvalidGraphicOperation("this file is decoded whole, not row by row");
}

std::int32_t TPictureReader::DecodeRows(std::span<std::uint8_t* const>) {
  throw EInvalidGraphicOperation("this file is decoded whole, not row by row");
}

}  // namespace quorvel
