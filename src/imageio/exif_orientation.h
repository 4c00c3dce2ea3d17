#pragma once
// The orientation a camera records in a JPEG file's Exif data: which way the
// stored pixels must be turned to show the picture upright.

#include <cstdint>
#include <span>

namespace quorvel {

// Reads the orientation (tag 0x0112 of the first image file directory) from
// the payload of a JPEG APP1 marker, as jpeg_save_markers keeps it: the
// bytes after the marker's length field, starting with "Exif\0\0" and a TIFF
// header in either byte order. Save markers whole (length limit 0xFFFF): a
// payload cut short may lose the directory.
//
// Returns 1 to 8 as the Exif standard numbers them (1: stored upright, 6:
// turn 90 degrees clockwise to show, ...; TurnUpright in
// resample/orientation.h applies them). Returns 1 for anything it cannot
// trust: an empty or short payload, one that is not Exif or not TIFF,
// offsets or an entry count past the payload's end, a tag of another type
// than SHORT or another count than 1, values outside 1..8. Only the first
// directory counts: the thumbnail's orientation is not the picture's.
// Reads nothing outside the payload and throws nothing.
int ReadExifOrientation(std::span<const std::uint8_t> app1Payload) noexcept;

// The same from Exif data as TIFF bytes alone (TPictureHeader::exif, a PNG
// eXIf chunk): ReadExifOrientation reads its payload's bytes after
// "Exif\0\0" with it.
int ReadTiffOrientation(std::span<const std::uint8_t> tiff) noexcept;

// Whether an APP1 payload is Exif data (starts with "Exif\0\0"), as opposed
// to XMP or another kind that shares the marker: the orientation is read
// from the first Exif payload of a file and from no other.
bool IsExifPayload(std::span<const std::uint8_t> app1Payload) noexcept;

}  // namespace quorvel
