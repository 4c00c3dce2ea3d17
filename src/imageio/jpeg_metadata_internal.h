#pragma once
// Metadata blocks in JPEG markers: found in the markers a reader saved, and
// made into the markers a writer puts out. Only jpeg_reader.cpp and
// jpeg_writer.cpp use this.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imageio/metadata_blocks.h"

namespace quorvel::jpeg_metadata {

inline constexpr int kApp1 = 0xE1;
inline constexpr int kApp13 = 0xED;

// A marker's code and its payload: the bytes after its length field.
struct TMarker {
  int code;
  std::span<const std::uint8_t> payload;
};

// The longest payload a marker holds.
inline constexpr std::size_t kMarkerPayloadBytes = 65533;
// What each kind of block adds to its payload in front of the block.
inline constexpr std::size_t kExifHeaderBytes = 6;        // "Exif\0\0"
inline constexpr std::size_t kXmpHeaderBytes = 29;        // "http://ns.adobe.com/xap/1.0/\0"
inline constexpr std::size_t kExtendedXmpHeaderBytes = 75;  // namespace, GUID, full length, offset
// "Photoshop 3.0\0", then one resource: "8BIM", id, an empty name (2 bytes),
// length, and a byte that pads odd data to even.
inline constexpr std::size_t kIptcWrapperBytes = 14 + 12 + 1;
// The largest block of each kind that fits its marker.
inline constexpr std::size_t kMaxExifBytes = kMarkerPayloadBytes - kExifHeaderBytes;
inline constexpr std::size_t kMaxXmpBytes = kMarkerPayloadBytes - kXmpHeaderBytes;
inline constexpr std::size_t kMaxIptcBytes = kMarkerPayloadBytes - kIptcWrapperBytes;

// Finds the blocks in the markers of a file, in file order: the first APP1
// Exif payload, the first standard XMP packet, every extended XMP packet
// whose chunks add up to it exactly, and the IPTC data sets of the first
// IPTC resource in the Photoshop resources of the APP13 markers (joined,
// since a writer may split them). Anything damaged is passed over.
TMetadataBlocks FindBlocks(std::span<const TMarker> markers);

// The payloads that carry blocks in a stream: APP1 markers (Exif, then XMP,
// then the extended XMP's chunks) and APP13 markers (IPTC). A block larger
// than its marker holds is left out (the extended XMP, split into chunks, is
// never too large).
struct TPayloads {
  std::vector<std::vector<std::uint8_t>> app1;
  std::vector<std::vector<std::uint8_t>> app13;
};
TPayloads PayloadsFor(const TMetadataBlocks& blocks);

}  // namespace quorvel::jpeg_metadata
