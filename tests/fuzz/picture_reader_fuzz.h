#pragma once
// What every fuzz target of a reader behind the picture reader interface
// checks, on arbitrary bytes: the header, then the picture whole (with the
// background and, once more, the fast decode taken from the input) and,
// where the file gives rows, row by row, which must give the same pixels or
// fail where the whole decode fails. Every other outcome than a picture or
// one of our exceptions is a finding, and so is a call that takes more
// memory than the picture's size allows (fuzz_memory_budget.h). Seeds:
// tests/fuzz/seeds/FORMAT and the test fixtures in tests/data/FORMAT.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "fuzz_input_file.h"
#include "fuzz_memory_budget.h"
#include "imageio/picture_reader.h"

namespace quorvel::fuzzing {

// Pictures up to this many pixels are checked row by row against the whole
// decode; of larger ones the first rows are read.
inline constexpr std::int64_t kSmallPixels = std::int64_t{1} << 16;
inline constexpr std::int32_t kFirstRows = 4;

// The first rowCount rows of the picture, or false when the decode failed.
inline bool ReadFirstRows(TPictureReader& reader, const TDecodeRequest& request, std::int32_t rowCount,
                          std::uint64_t memoryLimit, std::vector<std::uint8_t>& pixels) {
  try {
    TRowsSize size;
    {
      const TMemoryWatch watch("StartRows", memoryLimit);
      size = reader.StartRows(request);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    rowCount = std::min(rowCount, size.height);
    pixels.assign(rowBytes * static_cast<std::size_t>(rowCount), 0);
    const TMemoryWatch watch("ReadRows", memoryLimit);
    for (std::int32_t y = 0; y < rowCount; ++y) {
      std::uint8_t* rows[] = {pixels.data() + rowBytes * static_cast<std::size_t>(y)};
      if (reader.ReadRows(rows) != 1) __builtin_trap();
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The whole picture's rows without padding, or false when the decode failed.
// A fast decode may be smaller than the header says, but never below twice
// the target on a side where the picture is larger.
inline bool ReadWhole(TPictureReader& reader, const TDecodeRequest& request, std::uint64_t memoryLimit,
                      std::vector<std::uint8_t>& pixels) {
  const TPictureHeader& header = reader.Header();
  Bitmap buffer;
  try {
    Bitmap* decoded = nullptr;
    {
      const TMemoryWatch watch(request.fast ? "ReadPicture (fast)" : "ReadPicture", memoryLimit);
      decoded = &reader.ReadPicture(request, buffer);
    }
    Bitmap& picture = *decoded;
    if (request.fast) {
      if (picture.Width() > header.width || picture.Height() > header.height) __builtin_trap();
      if (picture.Width() < std::min(header.width, 2 * request.targetWidth)) __builtin_trap();
      if (picture.Height() < std::min(header.height, 2 * request.targetHeight)) __builtin_trap();
    } else if (picture.Width() != header.width || picture.Height() != header.height) {
      __builtin_trap();
    }
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    pixels.clear();
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      pixels.insert(pixels.end(), row, row + static_cast<std::size_t>(picture.Width()) * 3);
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// bytesPerPixel, where a format's pixels can hold more than 3 bytes: what
// the file at a path declares.
inline int CheckReader(const char* name, std::unique_ptr<TPictureReader> (*make)(), const std::uint8_t* data,
                       std::size_t size, std::uint64_t (*bytesPerPixel)(const std::string& path) = nullptr) {
  const std::string& path = InputPath(name);
  if (!WriteInput(path, data, size)) return 0;
  const std::unique_ptr<TPictureReader> reader = make();
  try {
    const TMemoryWatch watch("Open", InputLimit(size));
    reader->Open(path);
  } catch (const Exception&) {
    return 0;
  }
  const TPictureHeader& header = reader->Header();
  if (header.width <= 0 || header.height <= 0) __builtin_trap();
  if (SlowButLegal(header.width, header.height)) return 0;
  // What each call on the picture may take.
  const std::uint64_t limit = PictureLimit(header.width, header.height, reader->DecodeBufferBytes(),
                                           bytesPerPixel != nullptr ? bytesPerPixel(path) : 3);
  TDecodeRequest request;
  request.background = {data[size / 2], data[size / 3], data[size - 1]};

  std::vector<std::uint8_t> wholePixels;
  const bool whole = ReadWhole(*reader, request, limit, wholePixels);
  TDecodeRequest fast = request;
  fast.fast = true;
  fast.targetWidth = std::max(1, header.width / (1 + data[0] % 8));
  fast.targetHeight = std::max(1, header.height / (1 + data[0] % 8));
  std::vector<std::uint8_t> fastPixels;
  ReadWhole(*reader, fast, limit, fastPixels);

  if (!reader->GivesRows()) return 0;
  std::vector<std::uint8_t> rowPixels;
  if (std::int64_t{header.width} * header.height > kSmallPixels) {
    // Too large to be read whole (or slow): its first rows, which need no
    // raster, must come or fail without harm.
    ReadFirstRows(*reader, request, kFirstRows, limit, rowPixels);
    return 0;
  }
  const bool rows = ReadFirstRows(*reader, request, header.height, limit, rowPixels);
  if (rows != whole || (rows && rowPixels != wholePixels)) __builtin_trap();
  return 0;
}

}  // namespace quorvel::fuzzing
