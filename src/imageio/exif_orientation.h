#pragma once
// The orientation a camera records in a picture's Exif data: which way the
// stored pixels must be turned to show the picture upright.

#include <cstdint>
#include <span>

namespace quorvel {

// Reads the orientation (tag 0x0112 of the first image file directory) from
// Exif data: TIFF bytes in either byte order, as TMetadataBlocks::exif holds
// them (a JPEG file's APP1 payload after "Exif\0\0").
//
// Returns 1 to 8 as the Exif standard numbers them (1: stored upright, 6:
// turn 90 degrees clockwise to show, ...; TurnUpright in
// resample/orientation.h applies them). Returns 1 for anything it cannot
// trust: empty or short data, data that is not TIFF, offsets or an entry
// count past the end, a tag of another type than SHORT or another count
// than 1, values outside 1..8. Only the first directory counts: the
// thumbnail's orientation is not the picture's. Reads nothing outside the
// data, takes no memory and throws nothing.
int ReadExifOrientation(std::span<const std::uint8_t> tiff) noexcept;

}  // namespace quorvel
