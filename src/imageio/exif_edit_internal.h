#pragma once
// The Exif of an output, made from its source's: values that describe the
// pixels changed where they lie, and the photo policy's new, smaller Exif.
// Only metadata_policy.cpp uses this.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imageio/metadata_policy.h"

namespace quorvel::exif_edit {

// Makes the Exif data (TIFF bytes) describe the output picture in place,
// as metadata_rules' fixes say, and takes the thumbnail out: its directory
// and data are zeroed and unlinked, and cut off where they end the data.
// Nothing else moves, so offsets into the data (maker notes keep some)
// stay right. False, with the data in some state between, when the header,
// IFD0, or a directory that IFD0 or the Exif directory points to cannot be
// read (out of the data, or a loop).
bool DescribeOutput(std::vector<std::uint8_t>& tiff, const TPictureGeometry& geometry);

// New Exif data (TIFF bytes, in the source's byte order) of the tags the
// photo policy keeps, with their values as they are in tiff, written by
// libexif; empty when none is there. Nothing when tiff's directories cannot
// be read, or libexif fails.
std::optional<std::vector<std::uint8_t>> PhotoExif(std::span<const std::uint8_t> tiff);

}  // namespace quorvel::exif_edit
