#pragma once
// TIFF files, read with libtiff behind the picture reader interface
// (picture_reader.h): the first page of a file; strips and tiles, samples
// side by side or in planes; gray, RGB, palette and CMYK colours of 1 to 8
// or 16 bits a sample, alpha associated or not; JPEG-compressed YCbCr as
// libjpeg turns it into RGB. The Orientation tag is the header's
// orientation; the ICC profile tag is its colour profile. Rows stream from
// strips and rows of tiles, in the memory of one strip or one row of tiles
// (a file whose strips or tiles are too large for that is read whole).
// Other colour models libtiff knows (YCbCr without JPEG, CIE L*a*b*, ...)
// are read whole by libtiff's own RGBA conversion; what it cannot read
// (floating-point samples, say) is refused at the header with libtiff's
// reason. libtiff's errors and warnings never reach the terminal: a failure
// names the file and what libtiff found.

#include <cstdint>
#include <memory>
#include <span>

#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

bool IsTiffFile(std::span<const std::uint8_t> firstBytes);
std::unique_ptr<TPictureReader> MakeTiffReader();

// The format table's entry. A build without libtiff (the Windows build)
// finds and counts these files, as GIF's, but reads none.
inline constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
inline constexpr std::string_view kTiffAliases[] = {"tif"};
inline constexpr TPictureFormat kTiffFormat{.name = "tiff",
                                            .aliases = kTiffAliases,
                                            .title = "TIFF",
                                            .extensions = kTiffExtensions,
#if QUORVEL_FORMAT_LIBRARIES
                                            .recognises = IsTiffFile,
                                            .makeReader = MakeTiffReader,
#endif
                                            .onByDefault = true,
                                            .keepsName = false,
                                            .opensLight = true};

}  // namespace quorvel
