#pragma once
// What a HEIF file's primary picture is made of, read from its boxes
// before anything is decoded. libheif 1.15 decodes a grid's tiles and a
// picture's alpha at whatever size their sequence parameter sets say,
// without holding it to the sizes the file declares elsewhere (a file of a
// few kilobytes that says 37 x 23 can make libde265 allocate gigabytes),
// and Debian's build ends the process on an assertion when a derived
// picture names an item that is no picture. Only the HEIF reader includes
// it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_io.h"

namespace quorvel::heif {

struct TCodedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TPrimaryParts {
  // The luma sizes of the sequence parameter sets of the HEVC pictures the
  // primary picture is made of: itself, the pictures a grid, overlay or
  // identity item is derived from (to any depth), and the auxiliary
  // pictures (alpha, depth) of any of them; from their hvcC properties and
  // from the NAL units of their data, where libde265 takes them from too.
  std::vector<TCodedSize> hevcSizes;
  // Whether a grid, overlay or identity item among them is derived from an
  // item that is no picture libheif knows, and that item's type ("" when
  // the file holds no such item).
  bool derivedFromNonPicture = false;
  std::string nonPictureType;
  // The primary item's type, its coding ("hvc1", "av01", "jpeg", "grid"):
  // libheif 1.15 does not tell the type of an item it has no decoder for.
  // Empty when the boxes do not say.
  std::string primaryType;
  // Whether the file has more than one meta box: what libheif decodes is
  // then not what was read here.
  bool moreThanOneMetaBox = false;
};

// Reads the primary picture's parts. A box it cannot follow ends its search
// there (libheif judges the file). The file's position is where it was.
// Throws EOutOfMemory and std::bad_alloc, nothing else.
TPrimaryParts ReadPrimaryParts(TFileReader& file);

}  // namespace quorvel::heif
