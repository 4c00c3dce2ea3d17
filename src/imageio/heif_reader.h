#pragma once
// HEIF files (HEIC from phones, HEVC inside) and AVIF files (AV1 inside),
// read with libheif behind the picture reader interface (picture_reader.h):
// the primary picture, a grid of tiles whole, with its transformations
// (rotation, mirror, crop) applied as libheif applies them: the header's
// applied turn is theirs, its pending turn upright, and an Exif orientation
// tag is never applied on top.
// Alpha is composited onto the background like any transparency; depth
// maps and thumbnails are left out. The colour profile (colr, ICC) and the
// Exif block come from the header. libheif decodes a picture whole, and
// its rows become ours as they are read, so that a row decode holds no
// raster beside libheif's; the whole picture is refused by its header's
// size above the raster limit, a row decode by the memory libheif would
// take (kMaxDecodeBufferBytes); the parts it is made of are checked
// before libheif decodes any. Damage fails with a text that names the file
// and what libheif found, and a picture libheif decodes with a warning has
// that warning for its damage; libheif prints nothing.

#include <cstdint>
#include <memory>
#include <span>

#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

// By the file type box's brands: HEVC-coded HEIF (heic, heix, ...) or a
// HEIF file of another coding that is not AVIF (mif1 alone), and AVIF
// (avif, avis).
bool IsHeifFile(std::span<const std::uint8_t> firstBytes);
bool IsAvifFile(std::span<const std::uint8_t> firstBytes);
// The same reader; each names its files as people know them in messages.
std::unique_ptr<TPictureReader> MakeHeifReader();
std::unique_ptr<TPictureReader> MakeAvifReader();

// The format table's entries. A build without libheif (the Windows build)
// finds and counts these files, as GIF's, but reads none.
inline constexpr std::string_view kHeifExtensions[] = {".heic", ".heif", ".hif"};
inline constexpr std::string_view kHeifAliases[] = {"heif"};
inline constexpr TPictureFormat kHeifFormat{.name = "heic",
                                            .aliases = kHeifAliases,
                                            .title = "HEIF/HEIC",
                                            .extensions = kHeifExtensions,
#if QUORVEL_FORMAT_LIBRARIES
                                            .recognises = IsHeifFile,
                                            .makeReader = MakeHeifReader,
#endif
                                            .onByDefault = true,
                                            .keepsName = false,
                                            .opensLight = true};
inline constexpr std::string_view kAvifExtensions[] = {".avif"};
inline constexpr TPictureFormat kAvifFormat{.name = "avif",
                                            .title = "AVIF",
                                            .extensions = kAvifExtensions,
#if QUORVEL_FORMAT_LIBRARIES
                                            .recognises = IsAvifFile,
                                            .makeReader = MakeAvifReader,
#endif
                                            .onByDefault = true,
                                            .keepsName = false,
                                            .opensLight = true};

}  // namespace quorvel
