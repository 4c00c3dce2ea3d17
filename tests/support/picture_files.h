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

// The picture as a bottom-up bitmap file (BITMAPINFOHEADER): an 8-bit
// raster with its palette, anything else in 24 bits.
inline void WriteBitmapFile(const std::string& path, const Bitmap& picture) {
  MakeParentFolder(path);
  Bitmap source = picture;
  const bool palette = source.PixelFormat() == TPixelFormat::pf8bit;
  if (!palette) source.SetPixelFormat(TPixelFormat::pf24bit);
  const std::uint32_t width = static_cast<std::uint32_t>(source.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(source.Height());
  const std::uint32_t rowBytes = (width * (palette ? 1 : 3) + 3) & ~3u;
  const std::uint32_t colours = palette ? static_cast<std::uint32_t>(source.Palette().size()) : 0;
  const std::uint32_t offset = 14 + 40 + colours * 4;
  std::string bytes;
  auto put16 = [&](std::uint32_t v) { bytes += char(v & 0xFF); bytes += char((v >> 8) & 0xFF); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  bytes += "BM";
  put32(offset + rowBytes * height);
  put32(0);
  put32(offset);
  put32(40);
  put32(width);
  put32(height);
  put16(1);
  put16(palette ? 8 : 24);
  put32(0);
  put32(rowBytes * height);
  put32(2835);
  put32(2835);
  put32(colours);
  put32(0);
  for (const TPaletteEntry& entry : source.Palette()) {
    for (std::uint8_t byte : {entry.blue, entry.green, entry.red, entry.reserved}) bytes += char(byte);
  }
  for (std::int32_t y = source.Height() - 1; y >= 0; --y) {
    std::string row(reinterpret_cast<const char*>(source.ScanLine(y)), width * (palette ? 1 : 3));
    row.resize(rowBytes, '\0');
    bytes += row;
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void CopyFile(const std::string& from, const std::string& to) {
  MakeParentFolder(to);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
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
