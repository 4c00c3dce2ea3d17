#pragma once
// Reading Windows bitmap (.bmp) files.

#include <cstdint>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "imageio/picture_format.h"
#include "imageio/picture_reader.h"

namespace quorvel {

// Replaces target's contents with the picture in the file. A 0-byte file
// gives an empty raster. Bit-field files (compression 3, or 6 with an alpha
// mask, which is ignored) come out as 24-bit rasters, each channel scaled to
// 8 bits, except 16-bit files with the 5-5-5 or 5-6-5 masks, which keep
// their 16-bit layout.
// Throws EFOpenError, EReadError ("Stream-Lesefehler"), EInvalidGraphic
// ("Bitmap ist ungültig", or a text naming the file and the fault, such as
// a colour mask that is empty, has gaps or overlaps another), EOutOfResources.
// On a failure target is unchanged.
void ReadBitmapFile(const std::string& path, Bitmap& target);

// The same, and colourProfile receives the ICC profile a V5 header embeds
// (colour-space type 'MBED'), byte for byte; it is emptied when the file has
// none, or when the profile's place does not lie inside the file or holds no
// ICC profile (the picture reads all the same). Linked profiles (a file name
// in the picture) are never followed. On a failure both are unchanged.
void ReadBitmapFile(const std::string& path, Bitmap& target, std::vector<std::uint8_t>& colourProfile);

// The same, and damage says why the picture is not whole when the file's
// pixel data ends before the picture does (its pixels stay black), or is
// emptied.
void ReadBitmapFile(const std::string& path, Bitmap& target, std::vector<std::uint8_t>& colourProfile,
                    std::string& damage);

// Why a bitmap file of no pixels (an empty file) is not converted.
inline constexpr const char* kNoPixelsReason = "no pixels";

// Windows bitmap files behind the picture reader interface: Open reads the
// whole picture (ReadBitmapFile, with its colour profile), which
// ReadPicture hands out in the file's own pixel format; it gives no rows.
// A file whose pixel data ends early reads as the platform reads it, and
// says so in Damage().
// A picture of 0 pixels fails to open with EInvalidGraphic(kNoPixelsReason).
bool IsBitmapFile(std::span<const std::uint8_t> firstBytes);
std::unique_ptr<TPictureReader> MakeBitmapReader();

// The format table's entry.
inline constexpr std::string_view kBitmapExtensions[] = {".bmp"};
inline constexpr TPictureFormat kBitmapFormat{.name = "bmp",
                                              .title = "Windows bitmap",
                                              .extensions = kBitmapExtensions,
                                              .recognises = IsBitmapFile,
                                              .makeReader = MakeBitmapReader,
                                              .onByDefault = true,
                                              .keepsName = true};

}  // namespace quorvel
