#pragma once
// The picture formats a conversion reads. The table behind PictureFormats()
// is the one place that names a format, its file name endings and its
// reader: the walk's masks, the choice of reader for a file, --help and
// (through a test) the man pages all come from it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// The reader a format's files go to.
enum class TSourceKind : std::uint8_t {
  skJpeg,    // TJPEGReader: headers first, pixels streamed or decoded whole
  skBitmap,  // ReadBitmapFile: the whole raster at once
};

struct TPictureFormat {
  std::string_view name;   // how a command line names it: "jpeg"
  std::string_view title;  // how people name it: "JPEG"
  // The ends of the file names it is found by, dot included, in lower case;
  // a name matches with the ASCII letters a to z taken without case.
  std::span<const std::string_view> extensions;
  TSourceKind reader;
  bool onByDefault;  // converted unless the run is told otherwise
};

// Every format, in the order --help lists them.
std::span<const TPictureFormat> PictureFormats();

// The walk's masks for the formats on by default, ";"-separated, in table
// order: "*.jpg;*.jpeg;*.img;*.bmp".
std::string PictureMasks();

// The format whose masks the file name at the end of path matches (the
// walk's own matching, MatchesMask), or nullptr for a name no format has.
const TPictureFormat* PictureFormatOf(const std::string& path);

}  // namespace quorvel
