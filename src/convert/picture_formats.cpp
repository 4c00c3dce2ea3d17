/*
 * Keeps one fixed table of picture formats and answers questions about it by scanning from the
 * front, so table order decides both the order of listings and which format wins when several
 * match. An entry's position is also its bit in a TFormatSet, so sets, names and masks all depend
 * on the same order. Formats without a reader stay in the table, so that their files can still be
 * matched by name.
 */
#include "convert/picture_formats.h"

#include <iterator>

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

// Formats no reader knows: the end of a run names their files, counted.
constexpr std::string_view kGifExtensions[] = {".gif"};
constexpr TPictureFormat kGifFormat{.name = "gif", .title = "GIF", .extensions = kGifExtensions};
// The raw files of cameras by Canon, Nikon, Sony, Adobe (DNG), Olympus,
// Panasonic, Fujifilm, Pentax, Samsung, Sigma, Hasselblad, Epson, Kodak,
// Minolta, Leica, Phase One and Leaf.
constexpr std::string_view kCameraRawExtensions[] = {
    ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".dng", ".orf", ".rw2", ".raf",
    ".pef", ".srw", ".x3f", ".3fr", ".fff", ".erf", ".kdc", ".dcr", ".mrw", ".rwl", ".iiq", ".mos",
};
constexpr TPictureFormat kCameraRawFormat{.name = "raw", .title = "camera raw", .extensions = kCameraRawExtensions};

// In the order --help lists them; a file whose first bytes more than one
// format recognises is read as the first.
constexpr TPictureFormat kFormats[] = {
    kJpegFormat,
    kHeifFormat,
    kAvifFormat,
    kPngFormat,
    kWebpFormat,
    kTiffFormat,
    kBitmapFormat,
    kGifFormat,
    kCameraRawFormat,
};
// Each entry needs its own bit: a shift by the set's width or more would be undefined.
static_assert(std::size(kFormats) <= sizeof(TFormatSet) * 8);

std::string MaskOf(std::string_view extension) { return "*" + std::string(extension); }

}  // namespace

std::span<const TPictureFormat> PictureFormats() { return kFormats; }

bool IsRead(const TPictureFormat& format) { return format.makeReader != nullptr; }

// The bit comes from the entry's address, so format must be an element of kFormats itself, not a
// copy or the constant it was built from. The GIF entry, at index 7, gives 1 << 7 = 128.
TFormatSet FormatSetOf(const TPictureFormat& format) { return TFormatSet{1} << (&format - kFormats); }

bool Contains(TFormatSet formats, const TPictureFormat& format) { return (formats & FormatSetOf(format)) != 0; }

TFormatSet DefaultFormats() {
  TFormatSet formats = 0;
  for (const TPictureFormat& format : kFormats) {
    if (format.onByDefault && IsRead(format)) formats |= FormatSetOf(format);
  }
  return formats;
}

// The comparison is exact, case included, and formats without a reader are found too.
const TPictureFormat* PictureFormatNamed(std::string_view name) {
  for (const TPictureFormat& format : kFormats) {
    if (format.name == name) return &format;
    for (std::string_view alias : format.aliases) {
      if (alias == name) return &format;
    }
  }
  return nullptr;
}

std::string FormatNames(TFormatSet formats) {
  std::string names;
  for (const TPictureFormat& format : kFormats) {
    if (IsRead(format) && Contains(formats, format)) names += (names.empty() ? "" : ",") + std::string(format.name);
  }
  return names;
}

std::string PictureMasks(TFormatSet formats) {
  std::string masks;
  for (const TPictureFormat& format : kFormats) {
    // Only formats with a reader can be switched off: an empty set still gives "*.gif" and the
    // camera raw masks.
    if (IsRead(format) && !Contains(formats, format)) continue;
    for (std::string_view extension : format.extensions) {
      if (!masks.empty()) masks += ';';
      masks += MaskOf(extension);
    }
  }
  return masks;
}

// The result may be a format without a reader, so check IsRead before using makeReader, as
// LoadPicture does.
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
    // IsRead comes first because the entries without a reader set no recognises to call.
    if (IsRead(format) && format.recognises(firstBytes)) return &format;
  }
  return nullptr;
}

}  // namespace quorvel
