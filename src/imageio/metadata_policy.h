#pragma once
// What an output keeps of its source's metadata (Exif, XMP, IPTC), chosen
// by the user: one policy for a whole run. The colour profile is no
// metadata here: it goes with the pixels under every policy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/orientation.h"
#include "imageio/metadata_blocks.h"

namespace quorvel {

enum class TMetadataPolicy : std::uint8_t {
  // The Exif of a photograph without what tells where it was taken, whose
  // devices took it, or what else it hides: dates and times (with their
  // time zones and fractions of seconds), camera, lens, exposure, focal
  // length, flash, artist, copyright, description, software. No GPS, maker
  // notes, serial numbers, owner name, thumbnail, XMP or IPTC.
  mpPhoto,
  // Exif (GPS and maker notes included), XMP (with its extended packet) and
  // IPTC as they are; only the thumbnail goes.
  mpAll,
  // Nothing.
  mpNone,
};

// The policies by the names users give them, the default first; the command
// line, its help, the man page and the window's stored value use these.
struct TMetadataPolicyName {
  TMetadataPolicy policy;
  std::string_view name;
  std::string_view keeps;  // for --help: what an output keeps
};
inline constexpr TMetadataPolicyName kMetadataPolicies[] = {
    {TMetadataPolicy::mpPhoto, "photo",
     "dates, camera, lens, exposure, artist,\ncopyright, description; not where, nor serial\n"
     "numbers, owner, maker notes, thumbnail, XMP,\nIPTC (default)"},
    {TMetadataPolicy::mpAll, "all", "Exif with GPS and maker notes, XMP, IPTC,\nas they are; not the thumbnail"},
    {TMetadataPolicy::mpNone, "none", "nothing"},
};
std::optional<TMetadataPolicy> MetadataPolicyNamed(std::string_view name);
std::string_view NameOf(TMetadataPolicy policy);

// What the output picture is, for the tags that describe its pixels.
struct TPictureGeometry {
  std::int32_t sourceWidth = 0;  // the source's stored sides, before any turn
  std::int32_t sourceHeight = 0;
  std::int32_t width = 0;  // the output's
  std::int32_t height = 0;
  // The turn from the source's stored pixels to the output's (a reader's
  // own, then the run's): one on its side makes the source's densities
  // down the output's across.
  TOrientation turnedBy;
  // The turn the output's pixels still need to stand upright, which its
  // orientation tags state: upright once the pixels were turned.
  TOrientation orientation;
};

struct TMetadataResult {
  TMetadataBlocks blocks;  // what the output carries
  // Empty, or why the source's metadata was dropped, for the user: the data
  // could not be read, or a block does not fit the output's markers.
  std::string warning;
};

// The metadata the output of a source with these blocks carries under
// policy. Whatever stays, it describes the output: the orientation is
// geometry's (a source's value that already means it stays as it is), the
// sides stated in Exif and XMP are the output's, densities of pixels on the
// sensor are scaled with them, and coordinates in the source's pixels
// (subject area) and the thumbnail are gone. Exif or XMP that cannot be read, or IPTC that
// is not well-formed, drops all of the source's metadata, with a warning.
// Takes the same bytes every time for the same input. Throws only
// std::bad_alloc.
TMetadataResult ApplyMetadataPolicy(TMetadataPolicy policy, const TMetadataBlocks& source,
                                    const TPictureGeometry& geometry);

}  // namespace quorvel
