#pragma once
// The day a photograph was taken, as its Exif data records it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvel {

// The date of DateTimeOriginal (tag 0x9003 of the Exif directory), else of
// DateTimeDigitized (0x9004), as "YYYY-MM-DD", from Exif data: TIFF bytes in
// either byte order, as TMetadataBlocks::exif holds them. The camera's own
// clock, without a time zone.
//
// Nothing for anything it cannot trust: no Exif directory, a tag of another
// type than ASCII or shorter than its date, a value past the end, a date
// that is not "YYYY:MM:DD" with a month of 1 to 12 and a day of 1 to 31
// (cameras write "0000:00:00" for a clock never set). Reads nothing outside
// the data and throws only std::bad_alloc.
std::optional<std::string> ReadExifDateTaken(std::span<const std::uint8_t> tiff);

}  // namespace quorvel
