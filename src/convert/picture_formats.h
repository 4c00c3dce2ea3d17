#pragma once
// The picture formats a conversion knows. The table behind PictureFormats()
// is the one place that names a format, its file name endings, its reader
// and how its outputs are named: the walk's masks, the choice of reader for
// a file, --help and (through a test) the man pages all come from it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imageio/picture_reader.h"

namespace quorvel {

struct TPictureFormat {
  std::string_view name;   // how a command line names it: "jpeg"
  std::string_view title;  // how people name it: "JPEG"
  // The ends of the file names it is found by, dot included, in lower case;
  // a name matches with the ASCII letters a to z taken without case.
  std::span<const std::string_view> extensions;
  // Its reader; none for a format whose files are found and counted but
  // never read (GIF, camera raw files).
  TReaderEntry reader;
  bool onByDefault;  // converted unless the run is told otherwise
  // The output keeps the source's file name, extension included (JPEG and
  // bitmap files, as they always did); otherwise the extension becomes
  // ".jpg" (see the output names).
  bool keepsName;
  // Its reader's Open reads the header and little else, so that a file can
  // wait opened in the pipeline at little cost (not so a WebP file, read
  // whole, nor a bitmap file, whose picture is).
  bool opensLight;
};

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

// The format a command line names ("png"), or nullptr for a name no format
// has.
const TPictureFormat* PictureFormatNamed(std::string_view name);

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
