#pragma once
// The orientation a camera records in a picture's Exif data: which way the
// stored pixels must be turned to show the picture upright.

#include <cstdint>
#include <span>

#include "core/orientation.h"

namespace quorvel {

// Reads the orientation (tag 0x0112 of the first image file directory) from
// Exif data: TIFF bytes in either byte order, as TMetadataBlocks::exif holds
// them (a JPEG file's APP1 payload after "Exif\0\0").
//
// Upright for anything it cannot trust: empty or short data, data that is
// not TIFF, offsets or an entry count past the end, a tag of another type
// than SHORT or another count than 1, values outside 1..8. Only the first
// directory counts: the thumbnail's orientation is not the picture's.
// Reads nothing outside the data, takes no memory and throws nothing.
TOrientation ReadExifOrientation(std::span<const std::uint8_t> tiff) noexcept;

}  // namespace quorvel
