/*
 * Looks up what an output does with an Exif tag or XMP property, and computes the value it states
 * instead. Both lookups read one constant table, so an Exif tag and its XMP twin share a rule and
 * cannot drift apart. The rule's fix then selects the arithmetic: whole numbers go through
 * FixedInteger, and sensor densities, which need both source axes, through ScaledDensity. XMP
 * holds numbers as text, so the parsers turn them into the same types the arithmetic takes, and
 * XmpRationalText turns a density back. Nothing here keeps state between calls; results depend on
 * the arguments and the constant table alone.
 */
#include "imageio/metadata_rules_internal.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <numeric>

#include "imageio/exif_tiff_internal.h"

namespace quorvel::metadata_rules {
namespace {

using namespace exif_tiff;

// XmpRule and HasXmpRules compare these namespace URIs byte for byte, trailing slash included; the
// prefix a packet binds to them plays no part.
constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";

// Folds type numbers into the mask photoTypes holds, one bit per type. The mask has 16 bits, so a
// type number above 15 would be lost in the cast.
constexpr std::uint16_t Types(std::initializer_list<TType> types) {
  std::uint16_t bits = 0;
  for (TType type : types) bits = static_cast<std::uint16_t>(bits | 1u << type);
  return bits;
}
constexpr std::uint16_t kText = Types({ttAscii});
constexpr std::uint16_t kShort = Types({ttShort});
constexpr std::uint16_t kLong = Types({ttLong});
// For sides such as PixelXDimension, which Exif lets a file store as either SHORT or LONG.
constexpr std::uint16_t kInteger = Types({ttShort, ttLong});
constexpr std::uint16_t kRational = Types({ttRational});
// For the exposure values that can be negative, such as brightness and bias; an unsigned rational
// in such a tag does not match the mask.
constexpr std::uint16_t kSigned = Types({ttSRational});
constexpr std::uint16_t kUndefined = Types({ttUndefined});
// Names and free text: long enough for any real one, too short to hide much.
constexpr std::uint32_t kName = 256;
// Counts are in values, and an ASCII value is one byte, so for text these limits are lengths in
// bytes.
constexpr std::uint32_t kFreeText = 4096;
// "YYYY:MM:DD HH:MM:SS", "+01:00", fractions of a second.
constexpr std::uint32_t kTimeText = 64;

constexpr TIfd kImage = TIfd::ifImage;
constexpr TIfd kExifIfd = TIfd::ifExif;
constexpr TIfd kInterop = TIfd::ifInterop;
constexpr TFix kKeep = TFix::fxKeep;

// Every tag that either policy treats otherwise than "as it is". The photo
// policy keeps exactly the tags with photoTypes, none else: what is not
// here (GPS, maker notes, serial numbers, owner, user comment, unique id,
// Windows' XP tags, embedded XMP, IPTC or ICC) goes.
constexpr TTagRule kRules[] = {
    // IFD0
    {kImage, 0x0100, TFix::fxWidth, 0, 0, kTiff, "ImageWidth"},
    {kImage, 0x0101, TFix::fxHeight, 0, 0, kTiff, "ImageLength"},
    {kImage, 0x010E, kKeep, kText, kFreeText, {}, {}},  // ImageDescription
    {kImage, 0x010F, kKeep, kText, kName, {}, {}},      // Make
    {kImage, 0x0110, kKeep, kText, kName, {}, {}},      // Model
    {kImage, 0x0112, TFix::fxOrientation, kShort, 1, kTiff, "Orientation"},
    {kImage, 0x011A, kKeep, kRational, 1, {}, {}},      // XResolution
    {kImage, 0x011B, kKeep, kRational, 1, {}, {}},      // YResolution
    {kImage, 0x0128, kKeep, kShort, 1, {}, {}},         // ResolutionUnit
    {kImage, 0x0131, kKeep, kText, kName, {}, {}},      // Software
    {kImage, 0x0132, kKeep, kText, kTimeText, {}, {}},  // DateTime
    {kImage, 0x013B, kKeep, kText, kFreeText, {}, {}},  // Artist
    {kImage, 0x0213, TFix::fxCentred, kShort, 1, kTiff, "YCbCrPositioning"},
    {kImage, 0x8298, kKeep, kText, kFreeText, {}, {}},  // Copyright
    // Exif
    {kExifIfd, 0x829A, kKeep, kRational, 1, {}, {}},    // ExposureTime
    {kExifIfd, 0x829D, kKeep, kRational, 1, {}, {}},    // FNumber
    {kExifIfd, 0x8822, kKeep, kShort, 1, {}, {}},       // ExposureProgram
    {kExifIfd, 0x8827, kKeep, kShort, 4, {}, {}},       // PhotographicSensitivity (ISO)
    {kExifIfd, 0x8830, kKeep, kShort, 1, {}, {}},       // SensitivityType
    {kExifIfd, 0x8831, kKeep, kLong, 1, {}, {}},        // StandardOutputSensitivity
    {kExifIfd, 0x8832, kKeep, kLong, 1, {}, {}},        // RecommendedExposureIndex
    {kExifIfd, 0x8833, kKeep, kLong, 1, {}, {}},        // ISOSpeed
    {kExifIfd, 0x8834, kKeep, kLong, 1, {}, {}},        // ISOSpeedLatitudeyyy
    {kExifIfd, 0x8835, kKeep, kLong, 1, {}, {}},        // ISOSpeedLatitudezzz
    {kExifIfd, 0x9000, kKeep, kUndefined, 4, {}, {}},   // ExifVersion
    {kExifIfd, 0x9003, kKeep, kText, kTimeText, {}, {}},  // DateTimeOriginal
    {kExifIfd, 0x9004, kKeep, kText, kTimeText, {}, {}},  // DateTimeDigitized
    {kExifIfd, 0x9010, kKeep, kText, kTimeText, {}, {}},  // OffsetTime
    {kExifIfd, 0x9011, kKeep, kText, kTimeText, {}, {}},  // OffsetTimeOriginal
    {kExifIfd, 0x9012, kKeep, kText, kTimeText, {}, {}},  // OffsetTimeDigitized
    {kExifIfd, 0x9101, kKeep, kUndefined, 4, {}, {}},   // ComponentsConfiguration
    {kExifIfd, 0x9201, kKeep, kSigned, 1, {}, {}},      // ShutterSpeedValue
    {kExifIfd, 0x9202, kKeep, kRational, 1, {}, {}},    // ApertureValue
    {kExifIfd, 0x9203, kKeep, kSigned, 1, {}, {}},      // BrightnessValue
    {kExifIfd, 0x9204, kKeep, kSigned, 1, {}, {}},      // ExposureBiasValue
    {kExifIfd, 0x9205, kKeep, kRational, 1, {}, {}},    // MaxApertureValue
    {kExifIfd, 0x9206, kKeep, kRational, 1, {}, {}},    // SubjectDistance
    {kExifIfd, 0x9207, kKeep, kShort, 1, {}, {}},       // MeteringMode
    {kExifIfd, 0x9208, kKeep, kShort, 1, {}, {}},       // LightSource
    {kExifIfd, 0x9209, kKeep, kShort, 1, {}, {}},       // Flash
    {kExifIfd, 0x920A, kKeep, kRational, 1, {}, {}},    // FocalLength
    {kExifIfd, 0x9214, TFix::fxDrop, 0, 0, kExif, "SubjectArea"},
    {kExifIfd, 0x9290, kKeep, kText, kTimeText, {}, {}},  // SubSecTime
    {kExifIfd, 0x9291, kKeep, kText, kTimeText, {}, {}},  // SubSecTimeOriginal
    {kExifIfd, 0x9292, kKeep, kText, kTimeText, {}, {}},  // SubSecTimeDigitized
    {kExifIfd, 0xA000, kKeep, kUndefined, 4, {}, {}},   // FlashpixVersion
    {kExifIfd, 0xA001, kKeep, kShort, 1, {}, {}},       // ColorSpace
    {kExifIfd, 0xA002, TFix::fxWidth, kInteger, 1, kExif, "PixelXDimension"},
    {kExifIfd, 0xA003, TFix::fxHeight, kInteger, 1, kExif, "PixelYDimension"},
    {kExifIfd, 0xA20B, kKeep, kRational, 1, {}, {}},    // FlashEnergy
    {kExifIfd, 0xA20E, TFix::fxScaleX, kRational, 1, kExif, "FocalPlaneXResolution"},
    {kExifIfd, 0xA20F, TFix::fxScaleY, kRational, 1, kExif, "FocalPlaneYResolution"},
    {kExifIfd, 0xA210, kKeep, kShort, 1, {}, {}},       // FocalPlaneResolutionUnit
    {kExifIfd, 0xA214, TFix::fxDrop, 0, 0, kExif, "SubjectLocation"},
    {kExifIfd, 0xA215, kKeep, kRational, 1, {}, {}},    // ExposureIndex
    {kExifIfd, 0xA217, kKeep, kShort, 1, {}, {}},       // SensingMethod
    {kExifIfd, 0xA300, kKeep, kUndefined, 1, {}, {}},   // FileSource
    {kExifIfd, 0xA301, kKeep, kUndefined, 1, {}, {}},   // SceneType
    {kExifIfd, 0xA401, kKeep, kShort, 1, {}, {}},       // CustomRendered
    {kExifIfd, 0xA402, kKeep, kShort, 1, {}, {}},       // ExposureMode
    {kExifIfd, 0xA403, kKeep, kShort, 1, {}, {}},       // WhiteBalance
    {kExifIfd, 0xA404, kKeep, kRational, 1, {}, {}},    // DigitalZoomRatio
    {kExifIfd, 0xA405, kKeep, kShort, 1, {}, {}},       // FocalLengthIn35mmFilm
    {kExifIfd, 0xA406, kKeep, kShort, 1, {}, {}},       // SceneCaptureType
    {kExifIfd, 0xA407, kKeep, kShort, 1, {}, {}},       // GainControl
    {kExifIfd, 0xA408, kKeep, kShort, 1, {}, {}},       // Contrast
    {kExifIfd, 0xA409, kKeep, kShort, 1, {}, {}},       // Saturation
    {kExifIfd, 0xA40A, kKeep, kShort, 1, {}, {}},       // Sharpness
    {kExifIfd, 0xA40C, kKeep, kShort, 1, {}, {}},       // SubjectDistanceRange
    {kExifIfd, 0xA432, kKeep, kRational, 4, {}, {}},    // LensSpecification
    {kExifIfd, 0xA433, kKeep, kText, kName, {}, {}},    // LensMake
    {kExifIfd, 0xA434, kKeep, kText, kName, {}, {}},    // LensModel
    {kExifIfd, 0xA500, kKeep, kRational, 1, {}, {}},    // Gamma
    // Interoperability: "R98" or "R03" (Adobe RGB) tell colour, as ColorSpace does.
    {kInterop, 0x0001, kKeep, kText, 4, {}, {}},        // InteroperabilityIndex
    {kInterop, 0x0002, kKeep, kUndefined, 4, {}, {}},   // InteroperabilityVersion
    {kInterop, 0x1001, TFix::fxWidth, 0, 0, {}, {}},    // RelatedImageWidth
    {kInterop, 0x1002, TFix::fxHeight, 0, 0, {}, {}},   // RelatedImageLength
};

// value * multiplier / divisor, reduced, and halved until both parts fit 32 bits.
TRational Scaled(TRational value, std::uint64_t multiplier, std::uint64_t divisor) {
  // Both products fit 64 bits: a 32-bit part times a side below 2^31 stays below 2^63, which also
  // leaves room for the + 1 further down.
  std::uint64_t numerator = std::uint64_t{value.numerator} * multiplier;
  std::uint64_t denominator = std::uint64_t{value.denominator} * divisor;
  // Reducing first keeps the result exact where it can be: 2540000/1000 for a side going from 6000
  // to 1500 is 3810000000/6000000, which reduces to 635/1 and needs no halving. For 0/0 the gcd is
  // 0, so the test for more than 1 also prevents a division by zero.
  const std::uint64_t common = std::gcd(numerator, denominator);
  if (common > 1) {
    numerator /= common;
    denominator /= common;
  }
  // Both parts are halved together, rounding up, so that a part that is not 0 never becomes 0; a
  // denominator of 0 appears only if the source had one.
  while (numerator > UINT32_MAX || denominator > UINT32_MAX) {
    numerator = (numerator + 1) / 2;
    denominator = (denominator + 1) / 2;
  }
  return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
}

}  // namespace

// The directory is part of the key because tag numbers are assigned per directory. The result
// points into the constant table, so it stays valid and is not to be freed; null means no row
// names the tag, which the photo policy treats as "goes" and the others as "no special treatment".
const TTagRule* ExifRule(TIfd ifd, std::uint16_t tag) {
  const auto rule = std::find_if(std::begin(kRules), std::end(kRules),
                                 [&](const TTagRule& r) { return r.ifd == ifd && r.tag == tag; });
  return rule != std::end(kRules) ? rule : nullptr;
}

const TTagRule* XmpRule(std::string_view xmpNamespace, std::string_view xmpName) {
  const auto rule = std::find_if(std::begin(kRules), std::end(kRules), [&](const TTagRule& r) {
    // Rows without an XMP twin have an empty name and namespace; without the first test, a lookup
    // with both empty would match ImageDescription's row.
    return !r.xmpName.empty() && r.xmpNamespace == xmpNamespace && r.xmpName == xmpName;
  });
  return rule != std::end(kRules) ? rule : nullptr;
}

// Has to name each namespace used in the table: a row with a third one needs it added here too.
// True does not promise a rule for each property, as exif ExposureTime shows: it has no XMP name
// in its row.
bool HasXmpRules(std::string_view xmpNamespace) { return xmpNamespace == kTiff || xmpNamespace == kExif; }

// The source's value matters only for the orientation and for fixes without a whole-number
// replacement, which return it unchanged. Width and height are the output's own sides, already
// turned, so no swap is needed here.
std::uint32_t FixedInteger(TFix fix, std::uint32_t value, const TPictureGeometry& geometry) {
  switch (fix) {
    case TFix::fxOrientation: return StatedOrientation(value, true, geometry);
    case TFix::fxWidth: return static_cast<std::uint32_t>(geometry.width);
    case TFix::fxHeight: return static_cast<std::uint32_t>(geometry.height);
    case TFix::fxCentred: return 1;
    default: return value;
  }
}

// Compares what the value means, not the number itself: 9 is read as upright, so for an upright
// output it stays 9, while 6 for the same output becomes 1. The bound is tested before the cast to
// int, which could otherwise turn a huge value negative.
std::uint32_t StatedOrientation(std::uint32_t value, bool readable, const TPictureGeometry& geometry) {
  // What a reader takes the value for: outside 1..8, or unreadable, upright.
  const TOrientation meant = readable && value <= 8 ? TOrientation::FromExif(static_cast<int>(value)) : TOrientation{};
  return meant == geometry.orientation ? value : static_cast<std::uint32_t>(geometry.orientation.Exif());
}

TRational ScaledDensity(TFix fix, TRational x, TRational y, const TPictureGeometry& geometry) {
  const bool across = fix == TFix::fxScaleX;
  const bool swaps = geometry.turnedBy.SwapsSides();
  // The two flags differ exactly when the output's axis runs along the source's width. For a 6000
  // x 4000 source turned on its side into 2000 x 3000, the density across comes from y and scales
  // by 2000/4000, the one down from x by 3000/6000.
  const TRational source = across != swaps ? x : y;
  const std::int32_t sourceSide = across != swaps ? geometry.sourceWidth : geometry.sourceHeight;
  const std::int32_t outputSide = across ? geometry.width : geometry.height;
  // Returns the tag's own density, not the swapped one. It also keeps a zero out of the divisor
  // and a negative side out of the casts to unsigned below.
  if (sourceSide <= 0 || outputSide <= 0) return across ? x : y;
  return Scaled(source, static_cast<std::uint64_t>(outputSide), static_cast<std::uint64_t>(sourceSide));
}

// Accepts decimal digits with XML white space around them. Signs, an empty or blank text and
// numbers above 32 bits give nothing.
std::optional<std::uint32_t> ParseXmpInteger(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Blank text has to become an empty view here, as substr would throw for npos. For " 6\n" first
  // and last are both 1, so the length is 1 + 1 - 1 = 1.
  text = first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, text.find_last_not_of(kSpace) + 1 - first);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character that is no digit, so the end is compared too;
  // otherwise "12.5" would pass as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at the first slash and trims each half by itself, so "72 / 1" is read, while "72", "/5"
// and "1/2/3" give nothing. A denominator of 0 is let through.
std::optional<TRational> ParseXmpRational(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto numerator = ParseXmpInteger(text.substr(0, slash));
  const auto denominator = ParseXmpInteger(text.substr(slash + 1));
  if (!numerator || !denominator) return std::nullopt;
  return TRational{*numerator, *denominator};
}

// Writes the parts as they are, without reducing them, in a form ParseXmpRational reads back to
// the same two numbers.
std::string XmpRationalText(TRational value) {
  return std::to_string(value.numerator) + "/" + std::to_string(value.denominator);
}

}  // namespace quorvel::metadata_rules
