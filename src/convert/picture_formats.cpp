#include "convert/picture_formats.h"

#include "convert/file_list.h"
#include "core/paths.h"
#include "imageio/bitmap_file.h"
#include "imageio/heif_reader.h"
#include "imageio/jpeg_reader.h"
#include "imageio/png_reader.h"
#include "imageio/tiff_reader.h"
#include "imageio/webp_reader.h"

namespace quorvel {

namespace {

constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".img"};
constexpr std::string_view kHeifExtensions[] = {".heic", ".heif", ".hif"};
constexpr std::string_view kAvifExtensions[] = {".avif"};
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kWebpExtensions[] = {".webp"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
constexpr std::string_view kBitmapExtensions[] = {".bmp"};

constexpr TReaderEntry kNotRead{};

//  name     title             extensions          reader                          default keeps  events
//                                                                                         name   run
constexpr TPictureFormat kFormats[] = {
    {"jpeg", "JPEG", kJpegExtensions, {IsJpegFile, MakeJpegReader}, true, true, true},
    {"heic", "HEIF/HEIC", kHeifExtensions, {IsHeifFile, MakeHeifReader}, true, false, true},
    {"avif", "AVIF", kAvifExtensions, {IsAvifFile, MakeAvifReader}, true, false, true},
    {"png", "PNG", kPngExtensions, {IsPngFile, MakePngReader}, true, false, true},
    {"webp", "WebP", kWebpExtensions, {IsWebpFile, MakeWebpReader}, true, false, true},
    {"tiff", "TIFF", kTiffExtensions, {IsTiffFile, MakeTiffReader}, true, false, true},
    {"bmp", "Windows bitmap", kBitmapExtensions, {IsBitmapFile, MakeBitmapReader}, true, true, false},
};

std::string MaskOf(std::string_view extension) { return "*" + std::string(extension); }

}  // namespace

std::span<const TPictureFormat> PictureFormats() { return kFormats; }

bool IsRead(const TPictureFormat& format) { return format.reader.make != nullptr; }

std::string PictureMasks() {
  std::string masks;
  for (const TPictureFormat& format : kFormats) {
    if (!format.onByDefault || !IsRead(format)) continue;
    for (std::string_view extension : format.extensions) {
      if (!masks.empty()) masks += ';';
      masks += MaskOf(extension);
    }
  }
  return masks;
}

const TPictureFormat* PictureFormatOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  for (const TPictureFormat& format : kFormats) {
    for (std::string_view extension : format.extensions) {
      if (MatchesMask(name, MaskOf(extension))) return &format;
    }
  }
  return nullptr;
}

const TPictureFormat* PictureFormatOfContent(std::span<const std::uint8_t> firstBytes) {
  for (const TPictureFormat& format : kFormats) {
    if (IsRead(format) && format.reader.recognises(firstBytes)) return &format;
  }
  return nullptr;
}

}  // namespace quorvel
