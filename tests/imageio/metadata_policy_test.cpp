#include "imageio/metadata_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imageio/jpeg_writer.h"
#include "support/exiftool.h"
#include "support/rasters.h"
#include "support/temp_folder.h"
#include "support/tiff_builder.h"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TiffBuilder;

constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
constexpr std::uint16_t kMakerNote = 0x927C;
constexpr std::uint16_t kPixelX = 0xA002;
constexpr std::uint16_t kThumbnailOffset = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;

// Stored 40 x 30 with orientation 6, turned upright to 30 x 40, shrunk to
// 15 x 20.
const TPictureGeometry kTurned{40, 30, 15, 20, TOrientation::FromExif(6), {}};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The blocks in a small JPEG file, as exiftool reads them.
std::map<std::string, std::string> AsExifToolReads(const TMetadataBlocks& blocks) {
  test::TempFolder dir;
  TJPEGWriter writer;
  writer.SetSourceBitmap(test::GradientBitmap(15, 20), {}, blocks);
  writer.WriteJpegFile(dir / "out.jpg");
  return test::ExifToolTags(dir / "out.jpg");
}

bool HasGroup(const std::map<std::string, std::string>& tags, const std::string& group) {
  for (const auto& [name, value] : tags) {
    if (name.starts_with(group + ":")) return true;
  }
  return false;
}

// --- Exif that cameras never write ------------------------------------------

Bytes LoopingIfd0() {
  TiffBuilder t(false);
  t.Directory({t.Ascii(kMake, "Quorvel"), t.Short(kOrientation, 6)}, 8);  // IFD1 is IFD0
  return t.Data();
}
Bytes ExifPointerToIfd0() {
  TiffBuilder t(true);
  t.Directory({t.Ascii(kMake, "Quorvel"), t.Long(kExifPointer, 8)});
  return t.Data();
}
Bytes InteropPointingAtItsOwnDirectory() {
  TiffBuilder t(false);
  const std::uint32_t image = t.Directory({t.Long(kExifPointer, 0)});
  const std::uint32_t exif = t.Directory({t.Long(kInteropPointer, 0)});
  t.Set32(TiffBuilder::ValueField(image, 0), exif);
  t.Set32(TiffBuilder::ValueField(exif, 0), exif);
  return t.Data();
}
Bytes EntryCountPastTheEnd() {
  TiffBuilder t(false);
  t.Directory({t.Ascii(kMake, "Quorvel")});
  t.Set16(8, 300);
  return t.Data();
}
Bytes ExifDirectoryPastTheEnd() {
  TiffBuilder t(true);
  t.Directory({t.Ascii(kMake, "Quorvel"), t.Long(kExifPointer, 0xFFFFFF00)});
  return t.Data();
}
Bytes ThumbnailDirectoryPastTheEnd() {
  TiffBuilder t(false);
  t.Directory({t.Ascii(kMake, "Quorvel")}, 0x7FFFFFF0);
  return t.Data();
}
// A maker note of 60 KB, beside the tags the photo policy keeps.
Bytes HugeMakerNote() {
  TiffBuilder t(false);
  const std::uint32_t image = t.Directory({t.Ascii(kMake, "Quorvel"), t.Long(kExifPointer, 0)});
  const std::uint32_t exif = t.Directory({t.Short(kPixelX, 40), t.Undefined(kMakerNote, Bytes(60000, 0xA5))});
  t.Set32(TiffBuilder::ValueField(image, 1), exif);
  return t.Data();
}
// A GPS directory of garbage: an entry count of 0xFFFF, then noise.
Bytes GarbageGps() {
  TiffBuilder t(true);
  const std::uint32_t image = t.Directory({t.Ascii(kMake, "Quorvel"), t.Long(kGpsPointer, 0)});
  t.Set32(TiffBuilder::ValueField(image, 1), static_cast<std::uint32_t>(t.Size()));
  Bytes garbage = {0xFF, 0xFF};
  for (int i = 0; i < 300; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  t.Append(garbage);
  return t.Data();
}
// A thumbnail whose stated length runs 5000 bytes past the end of the data.
Bytes ThumbnailDataPastTheEnd() {
  TiffBuilder t(false);
  const std::uint32_t image = t.Directory({t.Ascii(kMake, "Quorvel")});
  const std::uint32_t thumbnail = t.Directory({t.Long(kThumbnailOffset, 0), t.Long(kThumbnailLength, 5000)});
  t.Set32(TiffBuilder::NextField(image, 1), thumbnail);
  t.Set32(TiffBuilder::ValueField(thumbnail, 0), static_cast<std::uint32_t>(t.Size()));
  t.Append(Bytes(100, 0xD8));
  return t.Data();
}

// Found by fuzzing: a thumbnail said to start at 0, which zeroing wiped out
// the header with; and a directory inside another, which changes to one
// made unreadable.
Bytes ThumbnailOverTheHeader() {
  TiffBuilder t(true);
  const std::uint32_t image = t.Directory({t.Ascii(kMake, "Quorvel")});
  const std::uint32_t thumbnail = t.Directory({t.Long(kThumbnailOffset, 0), t.Long(kThumbnailLength, 64)});
  t.Set32(TiffBuilder::NextField(image, 1), thumbnail);
  return t.Data();
}
Bytes ExifDirectoryInsideIfd0() {
  TiffBuilder t(false);
  // The Exif directory starts at IFD0's next offset (0: no entries); taking
  // out IFD0's ImageWidth, which is no number, moves that offset.
  const std::uint32_t image = t.Directory({t.Ascii(kMake, "Quorvel"), t.Long(kExifPointer, 0), t.Ascii(0x0100, "x")});
  t.Set32(TiffBuilder::ValueField(image, 1), static_cast<std::uint32_t>(TiffBuilder::NextField(image, 3)));
  return t.Data();
}

struct ExifCase {
  const char* name;
  Bytes exif;
  bool readable;
};
void PrintTo(const ExifCase& c, std::ostream* out) { *out << c.name; }

const ExifCase kExifCases[] = {
    {"Ifd0LoopsToItself", LoopingIfd0(), false},
    {"ExifPointerToIfd0", ExifPointerToIfd0(), false},
    {"InteropPointingAtItsOwnDirectory", InteropPointingAtItsOwnDirectory(), false},
    {"EntryCountPastTheEnd", EntryCountPastTheEnd(), false},
    {"ExifDirectoryPastTheEnd", ExifDirectoryPastTheEnd(), false},
    {"ThumbnailDirectoryPastTheEnd", ThumbnailDirectoryPastTheEnd(), false},
    {"NotTiff", Text("hello, world"), false},
    {"ExifDirectoryInsideIfd0", ExifDirectoryInsideIfd0(), false},
    {"ThumbnailOverTheHeader", ThumbnailOverTheHeader(), true},
    {"HugeMakerNote", HugeMakerNote(), true},
    {"GarbageGps", GarbageGps(), true},
    {"ThumbnailDataPastTheEnd", ThumbnailDataPastTheEnd(), true},
};

class HostileExif : public testing::TestWithParam<ExifCase> {};

// Exif that cannot be read drops all metadata, with a warning; Exif whose
// hidden parts are merely odd converts as any other. Never a crash, never
// a failure.
TEST_P(HostileExif, IsReadOrDroppedWithAWarning) {
  QUORVEL_REQUIRE_EXIFTOOL();
  const ExifCase& c = GetParam();
  TMetadataBlocks source;
  source.exif = c.exif;
  source.xmp = Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  for (const TMetadataPolicy policy : {TMetadataPolicy::mpPhoto, TMetadataPolicy::mpAll}) {
    SCOPED_TRACE(std::string(NameOf(policy)));
    const TMetadataResult result = ApplyMetadataPolicy(policy, source, kTurned);
    if (!c.readable) {
      EXPECT_EQ(result.warning, "its Exif data cannot be read; the output carries none of its metadata");
      EXPECT_TRUE(result.blocks.Empty());
      continue;
    }
    EXPECT_EQ(result.warning, "");
    auto tags = AsExifToolReads(result.blocks);
    EXPECT_EQ(tags.at("IFD0:Make"), "Quorvel");
    EXPECT_FALSE(HasGroup(tags, "IFD1")) << "no thumbnail under any policy";
    if (policy == TMetadataPolicy::mpPhoto) {
      // exiftool warns of a maker note it does not know, and of a GPS
      // directory it cannot read.
      EXPECT_FALSE(tags.contains("ExifTool:Warning")) << tags["ExifTool:Warning"];
      EXPECT_FALSE(HasGroup(tags, "GPS"));
      EXPECT_LT(result.blocks.exif.size(), 200u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exif, HostileExif, testing::ValuesIn(kExifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under "all" nothing moves: the maker note keeps its bytes and offset, the
// garbage GPS directory stays garbage, and what lies of a thumbnail within
// the data is cut off with it.
TEST(MetadataPolicy, AllChangesExifOnlyWhereItDescribesThePixels) {
  const Bytes huge = HugeMakerNote();
  const Bytes kept = ApplyMetadataPolicy(TMetadataPolicy::mpAll, {huge, {}, {}, {}}, kTurned).blocks.exif;
  ASSERT_EQ(kept.size(), huge.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < huge.size(); ++i) differing += kept[i] != huge[i];
  EXPECT_EQ(differing, 1u) << "only the low byte of PixelXDimension: 40 becomes 15";

  const Bytes gps = GarbageGps();
  EXPECT_EQ(ApplyMetadataPolicy(TMetadataPolicy::mpAll, {gps, {}, {}, {}}, kTurned).blocks.exif, gps);

  const Bytes thumbnail = ThumbnailDataPastTheEnd();
  const Bytes cut = ApplyMetadataPolicy(TMetadataPolicy::mpAll, {thumbnail, {}, {}, {}}, kTurned).blocks.exif;
  // IFD0 with its Make and a zeroed next offset is all that is left.
  EXPECT_EQ(cut.size(), 8u + 2 + 12 + 4 + 8);
  EXPECT_EQ(Bytes(cut.begin() + 22, cut.begin() + 26), Bytes(4, 0)) << "IFD0 leads to no thumbnail";
}

// --- XMP -------------------------------------------------------------------

// Properties as attributes and as elements, under prefixes of the writer's
// choosing ("ex" for Exif's namespace).
const std::string kPacketHead =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
    "<rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
    " xmlns:ex='http://ns.adobe.com/exif/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'\n";
const std::string kPacketTail =
    "<dc:format>image/jpeg</dc:format>\n"
    "</rdf:Description></rdf:RDF></x:xmpmeta>\n"
    "<?xpacket end='w'?>";

// A hand-worked case: the values that describe the pixels become the
// output's (15 x 20, upright, a sensor density of 4000 px over the stored 30
// rows that make the 15 columns now), the subject area goes, and every other
// byte stays.
TEST(MetadataPolicy, AllMakesXmpDescribeTheOutputByTheByte) {
  const std::string packet = kPacketHead +
                             " tiff:Orientation='6' ex:PixelXDimension=\"40\" ex:FocalPlaneXResolution = '4000/1'>\n"
                             "<tiff:ImageWidth>40</tiff:ImageWidth>\n"
                             "<ex:SubjectArea><rdf:Seq><rdf:li>10</rdf:li><rdf:li>12</rdf:li></rdf:Seq></ex:SubjectArea>\n" +
                             kPacketTail;
  const std::string expected = kPacketHead +
                               " tiff:Orientation='1' ex:PixelXDimension=\"15\" ex:FocalPlaneXResolution = '2000/1'>\n"
                               "<tiff:ImageWidth>15</tiff:ImageWidth>\n"
                               "\n" +
                               kPacketTail;
  TMetadataBlocks source;
  source.xmp = Text(packet + std::string(3, '\0'));  // padded with zero bytes
  const TMetadataResult result = ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned);
  EXPECT_EQ(result.warning, "");
  EXPECT_EQ(std::string(result.blocks.xmp.begin(), result.blocks.xmp.end()), expected + std::string(3, '\0'));

  TMetadataBlocks nothingToChange;
  nothingToChange.xmp = Text(kPacketHead + ">\n" + kPacketTail);
  EXPECT_EQ(ApplyMetadataPolicy(TMetadataPolicy::mpAll, nothingToChange, kTurned).blocks.xmp, nothingToChange.xmp);
  EXPECT_TRUE(ApplyMetadataPolicy(TMetadataPolicy::mpPhoto, source, kTurned).blocks.Empty());
}

// XMP that is no well-formed XML drops all metadata under "all", with a
// warning, and nothing under "photo", which never reads it.
TEST(MetadataPolicy, XmpThatCannotBeReadDropsAllUnderAll) {
  const std::string whole = kPacketHead + ">\n" + kPacketTail;
  const std::string cases[] = {
      whole.substr(0, whole.size() / 2),  // the first of two markers a writer split it over
      "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]><x>&b;</x>",
      "not XML at all",
  };
  for (const std::string& xmp : cases) {
    TMetadataBlocks source;
    source.exif = HugeMakerNote();
    source.xmp = Text(xmp);
    const TMetadataResult all = ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned);
    EXPECT_EQ(all.warning, "its XMP packet is not well-formed XML; the output carries none of its metadata") << xmp;
    EXPECT_TRUE(all.blocks.Empty());
    const TMetadataResult photo = ApplyMetadataPolicy(TMetadataPolicy::mpPhoto, source, kTurned);
    EXPECT_EQ(photo.warning, "");
    EXPECT_FALSE(photo.blocks.exif.empty());
  }
}

// Of the extended packets beside it, the one the standard packet names goes
// on; others are leftovers of earlier edits.
TEST(MetadataPolicy, AllKeepsTheExtendedPacketTheStandardOneNames) {
  const std::string named(32, 'B');
  TMetadataBlocks source;
  source.xmp = Text(kPacketHead + " xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='" + named +
                    "'>\n" + kPacketTail);
  source.extendedXmp = {{std::string(32, 'A'), Text("<a/>")}, {named, Text("<b/>")}};
  EXPECT_EQ(ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned).blocks.extendedXmp,
            (std::vector<TExtendedXmp>{{named, Text("<b/>")}}));
  source.xmp = Text(kPacketHead + ">\n" + kPacketTail);
  EXPECT_TRUE(ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned).blocks.extendedXmp.empty());
}

// --- IPTC and the markers' sizes --------------------------------------------

TEST(MetadataPolicy, AllKeepsWellFormedIptcOnly) {
  const Bytes iptc = {0x1C, 2, 0,    0,   2,   0,   4,                               // record version 4
                      0x1C, 2, 0x5A, 0,   6,   'A', 'a', 'r', 'h', 'u', 's',        // city
                      0x1C, 2, 0x78, 0x80, 2,  0,   5,   'h', 'e', 'l', 'l', 'o',   // a long length, 2 bytes
                      0,    0};                                                     // padding
  TMetadataBlocks source;
  source.iptc = iptc;
  EXPECT_EQ(ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned).blocks.iptc, iptc);
  EXPECT_TRUE(ApplyMetadataPolicy(TMetadataPolicy::mpPhoto, source, kTurned).blocks.Empty());
  for (const std::size_t cut : {iptc.size() - 8, std::size_t{3}}) {
    source.iptc = Bytes(iptc.begin(), iptc.begin() + static_cast<std::ptrdiff_t>(cut));
    const TMetadataResult result = ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned);
    EXPECT_EQ(result.warning, "its IPTC data is damaged; the output carries none of its metadata");
    EXPECT_TRUE(result.blocks.Empty());
  }
}

// A block larger than its JPEG marker holds is left out, with a warning;
// the others stay.
TEST(MetadataPolicy, BlockLargerThanItsMarkerIsLeftOut) {
  TiffBuilder t(false);
  t.Directory({t.Ascii(kMake, "Quorvel"), t.Undefined(0xC4A5, Bytes(65500, 1))});  // PrintIM, kept by "all"
  TMetadataBlocks source;
  source.exif = t.Data();
  source.xmp = Text(kPacketHead + ">\n" + kPacketTail);
  const TMetadataResult result = ApplyMetadataPolicy(TMetadataPolicy::mpAll, source, kTurned);
  EXPECT_EQ(result.warning, "its Exif data (" + std::to_string(source.exif.size()) +
                                " bytes) is larger than a JPEG marker holds and was left out");
  EXPECT_TRUE(result.blocks.exif.empty());
  EXPECT_EQ(result.blocks.xmp, source.xmp);
  EXPECT_EQ(ApplyMetadataPolicy(TMetadataPolicy::mpPhoto, source, kTurned).warning, "");
}

TEST(MetadataPolicy, NoneKeepsNothing) {
  TMetadataBlocks source;
  source.exif = HugeMakerNote();
  source.xmp = Text("not XML at all");
  const TMetadataResult result = ApplyMetadataPolicy(TMetadataPolicy::mpNone, source, kTurned);
  EXPECT_TRUE(result.blocks.Empty());
  EXPECT_EQ(result.warning, "");
}

// The names users type and the window stores (the man page's --metadata),
// the default first, in lower case only.
TEST(MetadataPolicy, NamesAreThoseUsersType) {
  const std::pair<const char*, TMetadataPolicy> names[] = {
      {"photo", TMetadataPolicy::mpPhoto}, {"all", TMetadataPolicy::mpAll}, {"none", TMetadataPolicy::mpNone}};
  for (const auto& [name, policy] : names) {
    EXPECT_EQ(MetadataPolicyNamed(name), policy) << name;
    EXPECT_EQ(NameOf(policy), name);
  }
  EXPECT_EQ(kMetadataPolicies[0].name, "photo") << "the default comes first";
  EXPECT_EQ(MetadataPolicyNamed("Photo"), std::nullopt);
  EXPECT_EQ(MetadataPolicyNamed("exif"), std::nullopt);
}

}  // namespace
}  // namespace quorvel
