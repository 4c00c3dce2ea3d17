#include "convert/picture_formats.h"

#include <iterator>

#include "convert/file_list.h"
#include "core/paths.h"
#include "imageio/bitmap_file.h"
#include "imageio/jpeg_reader.h"
#include "imageio/png_reader.h"
#if QUORVEL_FORMAT_LIBRARIES
#include "imageio/heif_reader.h"
#include "imageio/tiff_reader.h"
#include "imageio/webp_reader.h"
#endif

namespace quorvel {

namespace {

constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".img"};
constexpr std::string_view kHeifExtensions[] = {".heic", ".heif", ".hif"};
constexpr std::string_view kAvifExtensions[] = {".avif"};
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kWebpExtensions[] = {".webp"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
constexpr std::string_view kBitmapExtensions[] = {".bmp"};
constexpr std::string_view kGifExtensions[] = {".gif"};
// The raw files of cameras by Canon, Nikon, Sony, Adobe (DNG), Olympus,
// Panasonic, Fujifilm, Pentax, Samsung, Sigma, Hasselblad, Epson, Kodak,
// Minolta, Leica, Phase One and Leaf.
constexpr std::string_view kCameraRawExtensions[] = {
    ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".dng", ".orf", ".rw2", ".raf",
    ".pef", ".srw", ".x3f", ".3fr", ".fff", ".erf", ".kdc", ".dcr", ".mrw", ".rwl", ".iiq", ".mos",
};

constexpr TReaderEntry kNotRead{};

#if QUORVEL_FORMAT_LIBRARIES
constexpr TReaderEntry kHeifReader{IsHeifFile, MakeHeifReader};
constexpr TReaderEntry kAvifReader{IsAvifFile, MakeAvifReader};
constexpr TReaderEntry kWebpReader{IsWebpFile, MakeWebpReader};
constexpr TReaderEntry kTiffReader{IsTiffFile, MakeTiffReader};
#else
// A build without the libraries of these formats (the Windows build) finds
// and counts their files, as GIF's, but reads none.
constexpr TReaderEntry kHeifReader = kNotRead;
constexpr TReaderEntry kAvifReader = kNotRead;
constexpr TReaderEntry kWebpReader = kNotRead;
constexpr TReaderEntry kTiffReader = kNotRead;
#endif

//  name     title             extensions          reader                          default keeps opens
//                                                                                         name  light
constexpr TPictureFormat kFormats[] = {
    {"jpeg", "JPEG", kJpegExtensions, {IsJpegFile, MakeJpegReader}, true, true, true},
    {"heic", "HEIF/HEIC", kHeifExtensions, kHeifReader, true, false, true},
    {"avif", "AVIF", kAvifExtensions, kAvifReader, true, false, true},
    {"png", "PNG", kPngExtensions, {IsPngFile, MakePngReader}, true, false, true},
    {"webp", "WebP", kWebpExtensions, kWebpReader, true, false, false},
    {"tiff", "TIFF", kTiffExtensions, kTiffReader, true, false, true},
    {"bmp", "Windows bitmap", kBitmapExtensions, {IsBitmapFile, MakeBitmapReader}, true, true, false},
    // Found and counted, never read: the end of a run names them.
    {"gif", "GIF", kGifExtensions, kNotRead, false, false, false},
    {"raw", "camera raw", kCameraRawExtensions, kNotRead, false, false, false},
};
static_assert(std::size(kFormats) <= sizeof(TFormatSet) * 8);

std::string MaskOf(std::string_view extension) { return "*" + std::string(extension); }

}  // namespace

std::span<const TPictureFormat> PictureFormats() { return kFormats; }

bool IsRead(const TPictureFormat& format) { return format.reader.make != nullptr; }

TFormatSet FormatSetOf(const TPictureFormat& format) { return TFormatSet{1} << (&format - kFormats); }

bool Contains(TFormatSet formats, const TPictureFormat& format) { return (formats & FormatSetOf(format)) != 0; }

TFormatSet DefaultFormats() {
  TFormatSet formats = 0;
  for (const TPictureFormat& format : kFormats) {
    if (format.onByDefault && IsRead(format)) formats |= FormatSetOf(format);
  }
  return formats;
}

const TPictureFormat* PictureFormatNamed(std::string_view name) {
  for (const TPictureFormat& format : kFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

std::string PictureMasks(TFormatSet formats) {
  std::string masks;
  for (const TPictureFormat& format : kFormats) {
    if (IsRead(format) && !Contains(formats, format)) continue;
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
