/*
 * Turns the metadata blocks of a source into those its output carries. ApplyMetadataPolicy works
 * through Exif, then XMP, then IPTC, gathering one result; a block that cannot be read ends the
 * call through Dropped, which gives up what was gathered before it. Exif is edited in a copy, XMP
 * property by property in DescribedXmp after the rules of metadata_rules. The size limits come
 * last, because they apply to the blocks as edited, not as read.
 */
#include "imageio/metadata_policy.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "imageio/exif_edit_internal.h"
#include "imageio/jpeg_metadata_internal.h"
#include "imageio/metadata_rules_internal.h"
#include "imageio/xmp_packet_internal.h"

namespace quorvel {
namespace {

using metadata_rules::TFix;
using metadata_rules::TRational;

constexpr std::string_view kXmpNote = "http://ns.adobe.com/xmp/note/";
constexpr std::string_view kHasExtendedXmp = "HasExtendedXMP";

// Starts from empty blocks instead of clearing the caller's result, so Exif already accepted
// cannot slip out beside a damaged XMP or IPTC block.
TMetadataResult Dropped(const std::string& why) { return {{}, why + "; the output carries none of its metadata"}; }

// IIM: data sets of 0x1C, record, number and a 16-bit length, or with the
// length's high bit set the count of the bytes that hold a longer length;
// zero bytes may pad the end.
bool IsWellFormedIptc(std::span<const std::uint8_t> iptc) {
  std::size_t at = 0;
  while (at < iptc.size() && iptc[at] == 0x1C) {
    if (iptc.size() - at < 5) return false;
    std::uint64_t length = std::uint64_t{iptc[at + 3]} << 8 | iptc[at + 4];
    at += 5;
    if (length & 0x8000) {
      // With the high bit set, the low 15 bits count the length bytes that follow: 0x8004 means
      // four more. Above four the data is refused, so the value built below fits 32 bits.
      const std::size_t lengthBytes = length & 0x7FFF;
      if (lengthBytes == 0 || lengthBytes > 4 || iptc.size() - at < lengthBytes) return false;
      length = 0;
      for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | iptc[at++];
    }
    // Compared with what is left instead of adding to at, so a huge length cannot wrap round and
    // pass.
    if (length > iptc.size() - at) return false;
    at += static_cast<std::size_t>(length);
  }
  // The loop stops at the first byte that is not 0x1C; from there on, zeros alone are accepted.
  // Empty input passes.
  return std::all_of(iptc.begin() + static_cast<std::ptrdiff_t>(at), iptc.end(), [](std::uint8_t b) { return b == 0; });
}

// The XMP packet made to describe the output, and the extended packet it
// names; nothing when the packet cannot be read.
std::optional<TMetadataBlocks> DescribedXmp(const TMetadataBlocks& source, const TPictureGeometry& geometry) {
  std::optional<xmp_packet::TPacket> packet =
      xmp_packet::TPacket::Read(source.xmp, [](std::string_view xmpNamespace, std::string_view name) {
        // Takes in each name of the two namespaces with rules, not just the names in the table;
        // the loops below skip those without a rule.
        return metadata_rules::HasXmpRules(xmpNamespace) || (xmpNamespace == kXmpNote && name == kHasExtendedXmp);
      });
  if (!packet) return std::nullopt;
  const std::vector<xmp_packet::TProperty>& properties = packet->Properties();
  const auto ruleOf = [&](const xmp_packet::TProperty& property) {
    return metadata_rules::XmpRule(property.xmpNamespace, property.name);
  };
  // Densities are scaled from both old values.
  std::optional<TRational> density[2];
  // This pass has to finish before the first Replace: after a quarter turn the new X density comes
  // from the old Y one, which the second loop may already have overwritten.
  for (const xmp_packet::TProperty& property : properties) {
    const metadata_rules::TTagRule* rule = ruleOf(property);
    if (rule == nullptr || (rule->fix != TFix::fxScaleX && rule->fix != TFix::fxScaleY) || !property.value) continue;
    density[rule->fix == TFix::fxScaleX ? 0 : 1] = metadata_rules::ParseXmpRational(*property.value);
  }
  std::string guid;
  for (std::size_t i = 0; i < properties.size(); ++i) {
    const xmp_packet::TProperty& property = properties[i];
    if (property.xmpNamespace == kXmpNote) {
      // Remembers which extended packet the standard one names; the property itself stays as it
      // is.
      guid = property.value.value_or("");
      continue;
    }
    const metadata_rules::TTagRule* rule = ruleOf(property);
    if (rule == nullptr) continue;
    switch (rule->fix) {
      case TFix::fxKeep:
        break;
      case TFix::fxScaleX:
      case TFix::fxScaleY: {
        const auto own = property.value ? metadata_rules::ParseXmpRational(*property.value) : std::nullopt;
        if (!own) {
          packet->Remove(i);
          break;
        }
        // When the other axis is missing or unreadable, the property's own value stands in for it,
        // so a lone density can still be scaled through a quarter turn.
        const TRational scaled = metadata_rules::ScaledDensity(rule->fix, density[0].value_or(*own),
                                                               density[1].value_or(*own), geometry);
        packet->Replace(i, metadata_rules::XmpRationalText(scaled));
        break;
      }
      case TFix::fxDrop:
        packet->Remove(i);
        break;
      default: {
        // The whole-number fixes: width, height, orientation and centring. Text that is no plain
        // integer is removed, since it cannot be shown to describe the output; a value that is
        // already right is not touched.
        const auto value = property.value ? metadata_rules::ParseXmpInteger(*property.value) : std::nullopt;
        if (!value) {
          packet->Remove(i);
        } else if (const std::uint32_t fixed = metadata_rules::FixedInteger(rule->fix, *value, geometry);
                   fixed != *value) {
          packet->Replace(i, std::to_string(fixed));
        }
      }
    }
  }
  TMetadataBlocks blocks;
  // An unedited packet goes out with the source's own bytes, not a rewritten text.
  blocks.xmp = packet->Changed() ? packet->Text() : source.xmp;
  // Keeps at most one extended packet, the first whose guid matches. The others belong to no
  // packet of the output, and without a guid none is kept.
  for (const TExtendedXmp& extended : source.extendedXmp) {
    if (!guid.empty() && extended.guid == guid) {
      blocks.extendedXmp.push_back(extended);
      break;
    }
  }
  return blocks;
}

// Leaves out a block larger than its marker holds, saying so.
void Fit(std::vector<std::uint8_t>& block, std::size_t most, const char* what, std::string& warning) {
  if (block.size() <= most) return;
  if (!warning.empty()) warning += "; ";
  warning += "its " + std::string(what) + " (" + std::to_string(block.size()) +
             " bytes) is larger than a JPEG marker holds and was left out";
  block.clear();
}

}  // namespace

std::optional<TMetadataPolicy> MetadataPolicyNamed(std::string_view name) {
  for (const TMetadataPolicyName& entry : kMetadataPolicies) {
    if (entry.name == name) return entry.policy;
  }
  return std::nullopt;
}

std::string_view NameOf(TMetadataPolicy policy) {
  const auto entry = std::find_if(std::begin(kMetadataPolicies), std::end(kMetadataPolicies),
                                  [policy](const TMetadataPolicyName& e) { return e.policy == policy; });
  // Dereferenced without a check: each policy has its entry in kMetadataPolicies, and a new one
  // needs its entry there before it comes here.
  return entry->name;
}

TMetadataResult ApplyMetadataPolicy(TMetadataPolicy policy, const TMetadataBlocks& source,
                                    const TPictureGeometry& geometry) {
  TMetadataResult result;
  if (policy == TMetadataPolicy::mpNone) return result;
  if (!source.exif.empty()) {
    std::vector<std::uint8_t> exif = source.exif;
    // Runs under both policies that keep Exif, and before PhotoExif, which therefore filters data
    // already describing the output.
    if (!exif_edit::DescribeOutput(exif, geometry)) return Dropped("its Exif data cannot be read");
    if (policy == TMetadataPolicy::mpPhoto) {
      std::optional<std::vector<std::uint8_t>> photo = exif_edit::PhotoExif(exif);
      if (!photo) return Dropped("its Exif data cannot be read");
      exif = std::move(*photo);
    }
    result.blocks.exif = std::move(exif);
  }
  if (policy == TMetadataPolicy::mpAll) {
    if (!source.xmp.empty()) {
      std::optional<TMetadataBlocks> xmp = DescribedXmp(source, geometry);
      if (!xmp) return Dropped("its XMP packet is not well-formed XML");
      result.blocks.xmp = std::move(xmp->xmp);
      result.blocks.extendedXmp = std::move(xmp->extendedXmp);
    }
    if (!source.iptc.empty()) {
      if (!IsWellFormedIptc(source.iptc)) return Dropped("its IPTC data is damaged");
      result.blocks.iptc = source.iptc;
    }
  }
  Fit(result.blocks.exif, jpeg_metadata::kMaxExifBytes, "Exif data", result.warning);
  Fit(result.blocks.xmp, jpeg_metadata::kMaxXmpBytes, "XMP packet", result.warning);
  // Extended packets are reached through the standard one, so they go when Fit has just cleared it
  // for its size.
  if (result.blocks.xmp.empty()) result.blocks.extendedXmp.clear();
  Fit(result.blocks.iptc, jpeg_metadata::kMaxIptcBytes, "IPTC data", result.warning);
  return result;
}

}  // namespace quorvel
