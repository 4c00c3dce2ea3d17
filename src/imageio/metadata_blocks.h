#pragma once
// The metadata a picture carries beside its pixels, as blocks in the forms
// their standards define, whatever file format held them: a reader hands
// them out, the metadata policy (metadata_policy.h) decides what of them
// goes on, and the JPEG writer puts that into the output.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// An XMP packet too large for the one marker a JPEG file gives its XMP: the
// file holds a standard packet that names it (xmpNote:HasExtendedXMP) and
// this one, split over as many markers as it needs.
struct TExtendedXmp {
  std::string guid;  // 32 hex digits, the MD5 of packet, as the standard packet names it
  std::vector<std::uint8_t> packet;
  friend bool operator==(const TExtendedXmp&, const TExtendedXmp&) = default;
};

struct TMetadataBlocks {
  // Exif: TIFF bytes, from the byte-order mark ("II*\0" or "MM\0*") on;
  // every offset in them counts from their first byte.
  std::vector<std::uint8_t> exif;
  // XMP: the (standard) packet, XML in UTF-8.
  std::vector<std::uint8_t> xmp;
  // The complete extended packets found beside it, in the order met.
  std::vector<TExtendedXmp> extendedXmp;
  // IPTC: the IIM data sets (0x1C, record, data set, length, value, ...).
  std::vector<std::uint8_t> iptc;

  bool Empty() const { return exif.empty() && xmp.empty() && extendedXmp.empty() && iptc.empty(); }
  friend bool operator==(const TMetadataBlocks&, const TMetadataBlocks&) = default;
};

}  // namespace quorvel
