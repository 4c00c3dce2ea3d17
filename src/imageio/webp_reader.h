#pragma once
// WebP files, read with libwebp and its demuxer behind the picture reader
// interface (picture_reader.h): lossy and lossless pictures, with or without
// alpha; an animated file gives its first frame as it is shown (on its
// canvas, the rest transparent). The colour profile (ICCP) and Exif (EXIF,
// with its orientation) come from the header. libwebp decodes a picture
// whole, so a WebP file is held whole, within the raster limit; with fast,
// a still picture is decoded by libwebp's own scaler at twice the target's
// size where that is smaller. Damage fails with a text that names the file
// and what libwebp found.

#include <cstdint>
#include <memory>
#include <span>

#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

bool IsWebpFile(std::span<const std::uint8_t> firstBytes);
std::unique_ptr<TPictureReader> MakeWebpReader();

// The format table's entry. A build without libwebp (the Windows build)
// finds and counts these files, as GIF's, but reads none.
inline constexpr std::string_view kWebpExtensions[] = {".webp"};
inline constexpr TPictureFormat kWebpFormat{.name = "webp",
                                            .title = "WebP",
                                            .extensions = kWebpExtensions,
#if QUORVEL_FORMAT_LIBRARIES
                                            .recognises = IsWebpFile,
                                            .makeReader = MakeWebpReader,
#endif
                                            .onByDefault = true,
                                            .keepsName = false};

}  // namespace quorvel
