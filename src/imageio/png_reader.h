#pragma once
// PNG files, read with libspng behind the picture reader interface
// (picture_reader.h): every colour type and bit depth (palette, gray, gray
// with alpha, RGB, RGBA, 1 to 16 bits, transparency by tRNS), the colour
// profile (iCCP) and Exif (eXIf, with its orientation). A file stored line
// by line gives its rows one by one; an interlaced (Adam7) file is decoded
// whole, within the raster limit. An animated PNG gives its default image,
// its first frame. The gamma (gAMA), primaries and significant bits the file
// states are not applied: the samples are taken as they are, as in most
// programs. Damage (a bad checksum, a file cut short) fails with a text that
// names the file and what libspng found.

#include <cstdint>
#include <memory>
#include <span>

#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

bool IsPngFile(std::span<const std::uint8_t> firstBytes);
std::unique_ptr<TPictureReader> MakePngReader();

// The format table's entry.
inline constexpr std::string_view kPngExtensions[] = {".png"};
inline constexpr TPictureFormat kPngFormat{.name = "png",
                                           .title = "PNG",
                                           .extensions = kPngExtensions,
                                           .recognises = IsPngFile,
                                           .makeReader = MakePngReader,
                                           .onByDefault = true,
                                           .keepsName = false,
                                           .opensLight = true};

}  // namespace quorvel
