#pragma once
// How the JPEG writer codes a picture beyond its quality. The default is
// the stream this program has always written: baseline, the standard
// Huffman tables, 4:2:0.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// The sampling of the two colour-difference components against the
// brightness: halved both ways (4:2:0), across only (4:2:2), or not at all
// (4:4:4, the colours of fine detail kept, larger files).
enum class TChromaSubsampling : std::uint8_t { cs420, cs422, cs444 };

struct TJpegCoding {
  // Huffman tables made for the picture instead of the standard ones: a
  // smaller file with the same coefficients, so a decoder gives the same
  // pixels; still baseline. The encoder reads the picture's coefficients
  // twice, holding them all in between (2 bytes a sample).
  bool optimizeHuffman = false;
  // The library's standard progressive script (jpeg_simple_progression):
  // a picture that shows coarse first and sharpens as it loads, usually a
  // little smaller. Its coefficients are held whole while encoding too.
  bool progressive = false;
  TChromaSubsampling subsampling = TChromaSubsampling::cs420;
  friend bool operator==(const TJpegCoding&, const TJpegCoding&) = default;
};

// The samplings by the names users give them, the default first; the
// command line, its help and a stored value use these.
struct TChromaSubsamplingName {
  TChromaSubsampling subsampling;
  std::string_view name;
  std::string_view help;  // for --help
};
inline constexpr TChromaSubsamplingName kChromaSubsamplings[] = {
    {TChromaSubsampling::cs420, "4:2:0", "colour at half the width and height (default)"},
    {TChromaSubsampling::cs422, "4:2:2", "colour at half the width"},
    {TChromaSubsampling::cs444, "4:4:4", "colour at every pixel"},
};
std::optional<TChromaSubsampling> ChromaSubsamplingNamed(std::string_view name);
std::string_view NameOf(TChromaSubsampling subsampling);

}  // namespace quorvel
