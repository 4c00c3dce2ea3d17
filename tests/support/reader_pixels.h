#pragma once
// What a picture reader gives, and what it must give: a reader's pixels
// read whole or row by row, and the expected pixels of a fixture from the
// binary PPM (P6) beside it, made by another decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/errors.h"
#include "imageio/picture_reader.h"
#include "support/rasters.h"
#include "support/temp_folder.h"

namespace quorvel::test {

// A picture as blue, green, red bytes, rows top to bottom, no padding.
struct TBgrPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const TBgrPicture&, const TBgrPicture&) = default;
};

// Reads a binary PPM of maxval 255 (red, green, blue) into blue, green, red.
inline TBgrPicture ReadPpm(const std::string& path) {
  const std::string file = ReadFileBytes(path);
  std::size_t at = 0;
  const auto field = [&] {
    while (at < file.size() && std::isspace(static_cast<unsigned char>(file[at]))) ++at;
    const std::size_t start = at;
    while (at < file.size() && !std::isspace(static_cast<unsigned char>(file[at]))) ++at;
    return file.substr(start, at - start);
  };
  if (field() != "P6") throw std::runtime_error(path + ": not a binary PPM");
  TBgrPicture picture;
  picture.width = std::stoi(field());
  picture.height = std::stoi(field());
  if (field() != "255") throw std::runtime_error(path + ": maxval is not 255");
  ++at;  // the one white-space byte before the samples
  picture.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  if (picture.bytes.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
    throw std::runtime_error(path + ": wrong number of samples");
  }
  for (std::size_t i = 0; i < picture.bytes.size(); i += 3) std::swap(picture.bytes[i], picture.bytes[i + 2]);
  return picture;
}

// A raster's colours in 24 bits, whatever its pixel format.
inline TBgrPicture BgrOf(const Bitmap& raster) {
  Bitmap colour = raster;
  colour.SetPixelFormat(TPixelFormat::pf24bit);
  return {colour.Width(), colour.Height(), Pixels(colour)};
}

// The picture by the reader's rows, asked for in odd numbers (1, 2, 3, ...)
// so that a row lost or repeated between calls shows.
inline TBgrPicture RowsOf(TPictureReader& reader, const TDecodeRequest& request = {}) {
  const TRowsSize size = reader.StartRows(request);
  TBgrPicture picture{size.width, size.height, {}};
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
  picture.bytes.resize(rowBytes * static_cast<std::size_t>(size.height));
  std::vector<std::uint8_t*> rows;
  for (std::int32_t y = 0, ask = 1; y < size.height; ++ask) {
    rows.clear();
    for (std::int32_t i = 0; i < std::min(ask, size.height - y); ++i) {
      rows.push_back(picture.bytes.data() + rowBytes * static_cast<std::size_t>(y + i));
    }
    const std::int32_t got = reader.ReadRows(rows);
    if (got <= 0) throw std::runtime_error("the rows ended at row " + std::to_string(y));
    y += got;
  }
  EXPECT_EQ(reader.ReadRows(rows), 0) << "rows after the last";
  return picture;
}

// The picture by ReadPicture.
inline TBgrPicture WholeOf(TPictureReader& reader, const TDecodeRequest& request = {}) {
  Bitmap buffer;
  return BgrOf(reader.ReadPicture(request, buffer));
}

// A picture of a damaged file the reader decoded past: its first rows are
// those of the whole picture, every row after them is kMissingLevel gray
// (a row that is neither fails). Returns how many rows came.
inline std::int32_t RowsBeforeTheGray(const TBgrPicture& got, const TBgrPicture& whole) {
  EXPECT_EQ(got.width, whole.width);
  EXPECT_EQ(got.height, whole.height);
  if (got.width != whole.width || got.bytes.size() != whole.bytes.size()) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(got.width) * 3;
  std::int32_t rows = 0;
  while (rows < got.height && std::equal(got.bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * rows),
                                         got.bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * (rows + 1)),
                                         whole.bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * rows))) {
    ++rows;
  }
  for (std::size_t at = rowBytes * static_cast<std::size_t>(rows); at < got.bytes.size(); ++at) {
    if (got.bytes[at] != kMissingLevel) {
      ADD_FAILURE() << "row " << at / rowBytes << " is neither the picture's nor gray";
      break;
    }
  }
  return rows;
}

// A reader's refusal of a damaged file: Open fails (atOpen), or else the
// whole picture fails, and the rows too when rows is set; each time with an
// EInvalidGraphic whose text begins 'KIND file: ' and holds fault, and does
// not name the file, which whoever shows the message names.
inline void ExpectReaderRefuses(TPictureReader& reader, const std::string& kind, const std::string& path,
                                bool atOpen, bool rows, const std::string& fault) {
  const auto expectFailure = [&](const std::function<void()>& step, const char* what) {
    try {
      step();
      ADD_FAILURE() << path << ": " << what << " did not fail";
    } catch (const EInvalidGraphic& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(kind + " file: ", 0), 0u) << message;
      EXPECT_EQ(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(fault), std::string::npos) << message;
    }
  };
  if (atOpen) return expectFailure([&] { reader.Open(path); }, "Open");
  reader.Open(path);
  expectFailure([&] { WholeOf(reader); }, "ReadPicture");
  if (rows) expectFailure([&] { RowsOf(reader); }, "the rows");
}

}  // namespace quorvel::test
