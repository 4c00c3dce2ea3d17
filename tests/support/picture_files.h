#pragma once
// Test pictures made on the spot (with the folders on their way): JPEG files
// through the program's own writer, bitmap files from hand-written bytes, and
// the size of a JPEG file as the program's reader decodes it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bitmap.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"
#include "support/rasters.h"

namespace quorvel::test {

inline void MakeParentFolder(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

inline void WriteJpeg(const std::string& path, std::int32_t width, std::int32_t height) {
  MakeParentFolder(path);
  TJPEGWriter writer;
  writer.SetJpegQuality(90);
  writer.SetSourceBitmap(GradientBitmap(width, height));
  writer.WriteJpegFile(path);
}

// A bottom-up 24-bit bitmap file (BITMAPINFOHEADER) of a flat colour.
inline void WriteBmp(const std::string& path, std::int32_t width, std::int32_t height) {
  MakeParentFolder(path);
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::string bytes;
  auto put16 = [&](std::uint32_t v) { bytes += char(v & 0xFF); bytes += char((v >> 8) & 0xFF); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  bytes += "BM";
  put32(14 + 40 + pixelBytes);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);  // no compression
  put32(pixelBytes);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (std::uint32_t i = 0; i < pixelBytes; ++i) bytes += char(0x40 + i % 3 * 0x30);
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TDecodedSize {
  std::int32_t width = -1;
  std::int32_t height = -1;
  friend bool operator==(const TDecodedSize&, const TDecodedSize&) = default;
};

// The size the file decodes to; throws what the reader throws.
inline TDecodedSize DecodedSize(const std::string& path) {
  TJPEGReader reader;
  reader.ReadJpegFile(path);
  Bitmap bitmap;
  reader.DecodeToBitmap(bitmap);
  return {bitmap.Width(), bitmap.Height()};
}

}  // namespace quorvel::test
