#pragma once
// The picture formats a conversion knows. The table behind PictureFormats()
// gathers the entries each format's room declares (imageio/picture_format.h)
// and orders them: the walk's masks, the choice of reader for a file,
// --help, --formats and (through a test) the man pages all come from it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imageio/picture_format.h"

namespace quorvel {

// Every format, in the order --help lists them.
std::span<const TPictureFormat> PictureFormats();

// Whether the program reads files of the format.
bool IsRead(const TPictureFormat& format);

// A choice among the formats: bit i stands for PictureFormats()[i].
using TFormatSet = std::uint32_t;
// The formats read and on by default.
TFormatSet DefaultFormats();
TFormatSet FormatSetOf(const TPictureFormat& format);
bool Contains(TFormatSet formats, const TPictureFormat& format);

// The format a command line names, by its name or one of its aliases
// ("jpeg", "jpg"), or nullptr for a name no format has.
const TPictureFormat* PictureFormatNamed(std::string_view name);

// The names --formats takes of the formats read in formats, joined by
// commas in table order ("jpeg,png"): how a choice of formats is shown and
// stored.
std::string FormatNames(TFormatSet formats);

// The walk's masks, ";"-separated, in table order ("*.jpg;*.jpeg;..."):
// those of the formats chosen that are read, and of the formats never read,
// whose files are counted rather than converted.
std::string PictureMasks(TFormatSet formats = DefaultFormats());

// The format whose masks the file name at the end of path matches (the
// walk's own matching, MatchesMask), or nullptr for a name no format has.
const TPictureFormat* PictureFormatOf(const std::string& path);

// The first format read whose reader recognises a file that begins with
// firstBytes, or nullptr.
const TPictureFormat* PictureFormatOfContent(std::span<const std::uint8_t> firstBytes);

}  // namespace quorvel
