/*
 * Translates between raw APP1 and APP13 payloads and the metadata blocks of a picture, in both
 * directions. FindBlocks sorts markers by signature, gathers the pieces of extended XMP and
 * Photoshop resources, and has JoinedPackets and IptcResource rebuild the blocks once the last
 * marker has been seen. PayloadsFor puts the signatures and length fields in front of the blocks
 * again. Damaged or oversized data is left out rather than reported, and no state is kept between
 * calls.
 */
#include "imageio/jpeg_metadata_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::jpeg_metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lengths are spelled out because a string_view made from a bare literal would stop at the
// first zero byte, and these signatures end in one or two.
constexpr std::string_view kExifSignature("Exif\0\0", kExifHeaderBytes);
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/\0", kXmpHeaderBytes);
constexpr std::string_view kExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::size_t kGuidBytes = 32;
constexpr std::string_view kPhotoshopSignature("Photoshop 3.0\0", 14);
constexpr std::string_view kResourceSignature("8BIM");
constexpr std::uint16_t kIptcResource = 0x0404;

bool StartsWith(std::span<const std::uint8_t> payload, std::string_view signature) {
  return payload.size() >= signature.size() && std::memcmp(payload.data(), signature.data(), signature.size()) == 0;
}

// Checks no bounds: the caller has made sure that the bytes exist.
std::uint32_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2);
}
void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void Append32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One marker's part of an extended XMP packet.
struct TChunk {
  std::string guid;
  std::uint32_t fullLength;
  std::uint32_t offset;
  std::span<const std::uint8_t> data;
};

bool IsGuid(std::string_view text) {
  return text.size() == kGuidBytes && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
         });
}

// The packets whose chunks, in whatever order they came, cover their full
// length exactly once; others are incomplete or made up, and left out.
std::vector<TExtendedXmp> JoinedPackets(std::vector<TChunk> chunks) {
  std::vector<TExtendedXmp> packets;
  // Sorted by offset, so that one pass can check that the chunks join without a gap. Chunks of
  // equal offset keep their file order.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const TChunk& a, const TChunk& b) { return a.offset < b.offset; });
  std::vector<std::string> guids;
  for (const TChunk& chunk : chunks) {
    if (std::find(guids.begin(), guids.end(), chunk.guid) == guids.end()) guids.push_back(chunk.guid);
  }
  for (const std::string& guid : guids) {
    // 64 bits, so that adding up chunk sizes cannot wrap round to a 32-bit full length.
    std::uint64_t covered = 0;
    std::optional<std::uint32_t> fullLength;
    bool complete = true;
    for (const TChunk& chunk : chunks) {
      if (chunk.guid != guid) continue;
      if (!fullLength) fullLength = chunk.fullLength;
      // A chunk has to begin where the one before it ended and agree on the full length. With a
      // length of 150, chunks at 0 (100 bytes) and 100 (50 bytes) pass; a second copy of the chunk
      // at 0 fails, since covered is 100 by then.
      complete = complete && chunk.fullLength == *fullLength && chunk.offset == covered;
      covered += chunk.data.size();
    }
    if (!complete || covered != *fullLength || covered == 0) continue;
    TExtendedXmp packet{guid, {}};
    // Reserved only now that the chunks are known to add up to it, so a made-up length costs no
    // memory.
    packet.packet.reserve(*fullLength);
    for (const TChunk& chunk : chunks) {
      if (chunk.guid == guid) packet.packet.insert(packet.packet.end(), chunk.data.begin(), chunk.data.end());
    }
    packets.push_back(std::move(packet));
  }
  return packets;
}

// The data sets of the first IPTC resource among Photoshop's image
// resources: "8BIM", a 16-bit id, a Pascal name padded to an even length, a
// 32-bit length and the data, padded to an even length. Reading stops at
// anything else.
Bytes IptcResource(std::span<const std::uint8_t> resources) {
  std::size_t at = 0;
  // Twelve bytes is the smallest resource: signature 4, id 2, empty name 2, length 4. Here at
  // never exceeds the size, which keeps the unsigned subtraction from wrapping.
  while (resources.size() - at >= 12 && StartsWith(resources.subspan(at), kResourceSignature)) {
    const std::uint32_t id = BigEndian16(resources, at + 4);
    // Length byte plus name, rounded up to even: an empty name takes 2 bytes, one of 3 characters
    // takes 4, one of 4 takes 6.
    const std::size_t nameBytes = (1 + std::size_t{resources[at + 6]} + 1) & ~std::size_t{1};
    std::size_t data = at + 6 + nameBytes;
    if (data > resources.size() || resources.size() - data < 4) break;
    const std::uint32_t length = BigEndian32(resources, data);
    data += 4;
    if (length > resources.size() - data) break;
    if (id == kIptcResource) return Bytes(resources.begin() + data, resources.begin() + data + length);
    at = data + length + (length & 1);
    // An odd last resource without its padding byte puts at one past the end.
    if (at > resources.size()) break;
  }
  return {};
}

Bytes WithSignature(std::string_view signature, const Bytes& block) {
  Bytes payload;
  payload.reserve(signature.size() + block.size());
  Append(payload, signature);
  payload.insert(payload.end(), block.begin(), block.end());
  return payload;
}

}  // namespace

// Extended XMP chunks are held as spans until they are joined at the end, so the markers' memory
// must last for the whole call; the returned blocks own their bytes.
TMetadataBlocks FindBlocks(std::span<const TMarker> markers) {
  TMetadataBlocks blocks;
  bool exifFound = false;
  bool xmpFound = false;
  std::vector<TChunk> chunks;
  Bytes resources;
  for (const TMarker& marker : markers) {
    const std::span<const std::uint8_t> payload = marker.payload;
    if (marker.code == kApp1 && StartsWith(payload, kExifSignature)) {
      // The flag marks the first payload as seen, so even an empty one shuts out later ones.
      if (!std::exchange(exifFound, true)) blocks.exif.assign(payload.begin() + kExifHeaderBytes, payload.end());
    } else if (marker.code == kApp1 && StartsWith(payload, kXmpSignature)) {
      if (!std::exchange(xmpFound, true)) blocks.xmp.assign(payload.begin() + kXmpHeaderBytes, payload.end());
    } else if (marker.code == kApp1 && StartsWith(payload, kExtendedXmpSignature) &&
               payload.size() >= kExtendedXmpHeaderBytes) {
      const std::size_t at = kExtendedXmpSignature.size();
      std::string guid(payload.begin() + at, payload.begin() + at + kGuidBytes);
      if (!IsGuid(guid)) continue;
      chunks.push_back({std::move(guid), BigEndian32(payload, at + kGuidBytes), BigEndian32(payload, at + kGuidBytes + 4),
                        payload.subspan(kExtendedXmpHeaderBytes)});
    } else if (marker.code == kApp13 && StartsWith(payload, kPhotoshopSignature)) {
      // Only the signature is cut off, so a resource split between two markers becomes whole
      // again.
      resources.insert(resources.end(), payload.begin() + kPhotoshopSignature.size(), payload.end());
    }
  }
  blocks.extendedXmp = JoinedPackets(std::move(chunks));
  blocks.iptc = IptcResource(resources);
  return blocks;
}

TPayloads PayloadsFor(const TMetadataBlocks& blocks) {
  TPayloads payloads;
  if (!blocks.exif.empty() && blocks.exif.size() <= kMaxExifBytes) {
    payloads.app1.push_back(WithSignature(kExifSignature, blocks.exif));
  }
  const bool xmpWritten = !blocks.xmp.empty() && blocks.xmp.size() <= kMaxXmpBytes;
  if (xmpWritten) payloads.app1.push_back(WithSignature(kXmpSignature, blocks.xmp));
  // An extended packet means nothing without the standard packet that names it.
  for (const TExtendedXmp& extended : blocks.extendedXmp) {
    if (!xmpWritten || !IsGuid(extended.guid) || extended.packet.size() > UINT32_MAX) continue;
    // 65533 - 75 leaves 65458 bytes a chunk: a packet of 100000 bytes becomes 65458 bytes at
    // offset 0 and 34542 at offset 65458.
    constexpr std::size_t kChunkBytes = kMarkerPayloadBytes - kExtendedXmpHeaderBytes;
    const auto fullLength = static_cast<std::uint32_t>(extended.packet.size());
    for (std::size_t offset = 0; offset < extended.packet.size(); offset += kChunkBytes) {
      Bytes payload;
      Append(payload, kExtendedXmpSignature);
      Append(payload, extended.guid);
      Append32(payload, fullLength);
      Append32(payload, static_cast<std::uint32_t>(offset));
      const std::size_t end = std::min(extended.packet.size(), offset + kChunkBytes);
      payload.insert(payload.end(), extended.packet.begin() + static_cast<std::ptrdiff_t>(offset),
                     extended.packet.begin() + static_cast<std::ptrdiff_t>(end));
      payloads.app1.push_back(std::move(payload));
    }
  }
  if (!blocks.iptc.empty() && blocks.iptc.size() <= kMaxIptcBytes) {
    Bytes payload;
    Append(payload, kPhotoshopSignature);
    Append(payload, kResourceSignature);
    payload.insert(payload.end(), {0x04, 0x04, 0, 0});  // IPTC-NAA, no name
    // The length is that of the data alone; the padding byte added below for an odd size is not
    // counted, and IptcResource steps over it separately.
    Append32(payload, static_cast<std::uint32_t>(blocks.iptc.size()));
    payload.insert(payload.end(), blocks.iptc.begin(), blocks.iptc.end());
    if (blocks.iptc.size() % 2 != 0) payload.push_back(0);
    payloads.app13.push_back(std::move(payload));
  }
  return payloads;
}

}  // namespace quorvel::jpeg_metadata
