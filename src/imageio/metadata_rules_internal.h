#pragma once
// The one table of the Exif tags the metadata policies care about, and
// what becomes of their values in an output: the photo policy's list of
// tags it keeps, and the tags every policy makes describe the output's
// pixels, with the XMP properties that repeat them. Only src/imageio uses
// this.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imageio/metadata_policy.h"

namespace quorvel::metadata_rules {

// The directories whose tags the policies look at.
enum class TIfd : std::uint8_t { ifImage, ifExif, ifInterop };  // IFD0, Exif, interoperability

// What every policy makes of a tag.
enum class TFix : std::uint8_t {
  fxKeep,
  fxOrientation,  // the turn the output still needs
  fxWidth,        // the output's width
  fxHeight,       // the output's height
  fxScaleX,       // a density of pixels on the sensor, across: scaled with the width
  fxScaleY,       // and down: scaled with the height
  fxCentred,      // YCbCr positioning: 1, centred, as the encoder samples chroma
  fxDrop,         // coordinates in the source's pixels
};

struct TTagRule {
  TIfd ifd;
  std::uint16_t tag;
  TFix fix;
  // The photo policy keeps the tag when its type is one of these (a bit
  // 1 << type each) and it has at most photoMaxCount values; 0: never.
  std::uint16_t photoTypes;
  std::uint32_t photoMaxCount;
  // The same property in XMP (its namespace URI and name); empty: none.
  std::string_view xmpNamespace;
  std::string_view xmpName;
};

const TTagRule* ExifRule(TIfd ifd, std::uint16_t tag);
const TTagRule* XmpRule(std::string_view xmpNamespace, std::string_view xmpName);
// Whether XMP properties in this namespace may need a change.
bool HasXmpRules(std::string_view xmpNamespace);

// fxOrientation, fxWidth, fxHeight, fxCentred: the value the output states.
std::uint32_t FixedInteger(TFix fix, std::uint32_t value, const TPictureGeometry& geometry);
// fxOrientation: the value the output states for a source's value that a
// reader takes for an orientation when readable (an Exif one of another
// type than SHORT it does not: ReadExifOrientation). A value that already
// means geometry.orientation stays as it is, whatever it is.
std::uint32_t StatedOrientation(std::uint32_t value, bool readable, const TPictureGeometry& geometry);

// An unsigned rational as Exif stores one.
struct TRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};
// fxScaleX, fxScaleY: the density for the output's sides, from the source's
// densities across (x) and down (y); a picture turned on its side takes
// its new width from the old height. Kept as it was when a side is 0.
TRational ScaledDensity(TFix fix, TRational x, TRational y, const TPictureGeometry& geometry);

// The same as text, as XMP holds them ("6", "2540000/1000"); nothing when
// the text is no such number.
std::optional<std::uint32_t> ParseXmpInteger(std::string_view text);
std::optional<TRational> ParseXmpRational(std::string_view text);
std::string XmpRationalText(TRational value);

}  // namespace quorvel::metadata_rules
