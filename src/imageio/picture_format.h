#pragma once
// A picture format's entry in the format table (convert/picture_formats):
// how people and command lines name it, the ends of its files' names, how
// its files begin, and its reader. Each format's room declares its own
// entry beside its reader (kPngFormat in png_reader.h); the table only
// gathers and orders them.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "imageio/picture_reader.h"

namespace quorvel {

struct TPictureFormat {
  std::string_view name;   // how a command line names it: "jpeg"
  // The other names people give it, which a command line takes too: "jpg".
  std::span<const std::string_view> aliases = {};
  std::string_view title;  // how people name it: "JPEG"
  // The ends of the file names it is found by, dot included, in lower case;
  // a name matches with the ASCII letters a to z taken without case.
  std::span<const std::string_view> extensions;
  // Whether a file that begins with firstBytes (kSignatureBytes of them, or
  // fewer when the file is shorter) is of this format. Reads nothing else.
  bool (*recognises)(std::span<const std::uint8_t> firstBytes) = nullptr;
  // A new reader of this format. Both are nullptr for a format whose files
  // are found and counted but never read: one no reader knows (GIF, camera
  // raw files), or one whose library this build lacks (HEIF, WebP and TIFF
  // in the Windows build).
  std::unique_ptr<TPictureReader> (*makeReader)() = nullptr;
  bool onByDefault = false;  // converted unless the run is told otherwise
  // The output keeps the source's file name, extension included (JPEG and
  // bitmap files, as they always did); otherwise the extension becomes
  // ".jpg" (see the output names).
  bool keepsName = false;
  // Its reader's Open reads the header and little else, so that a file can
  // wait opened in the run at little cost until decoding memory is free
  // for it (not so a WebP file, read whole, nor a bitmap file, whose
  // picture is).
  bool opensLight = false;
};

}  // namespace quorvel
