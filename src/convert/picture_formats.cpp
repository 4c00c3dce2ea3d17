#include "convert/picture_formats.h"

#include "convert/file_list.h"
#include "core/paths.h"

namespace quorvel {

namespace {

constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".img"};
constexpr std::string_view kBitmapExtensions[] = {".bmp"};

constexpr TPictureFormat kFormats[] = {
    {"jpeg", "JPEG", kJpegExtensions, TSourceKind::skJpeg, true},
    {"bmp", "Windows bitmap", kBitmapExtensions, TSourceKind::skBitmap, true},
};

std::string MaskOf(std::string_view extension) { return "*" + std::string(extension); }

}  // namespace

std::span<const TPictureFormat> PictureFormats() { return kFormats; }

std::string PictureMasks() {
  std::string masks;
  for (const TPictureFormat& format : kFormats) {
    if (!format.onByDefault) continue;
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

}  // namespace quorvel
