#pragma once
// A TIFF picture's samples, as libtiff decodes them, turned into the rows of
// picture_reader.h: gray (black or white at 0), RGB, palette and CMYK
// colours, 1 to 16 bits a sample (palette indices up to 8), with or without
// alpha (associated or not). Only the TIFF reader includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imageio/picture_reader.h"

namespace quorvel::tiff {

enum class TColourModel : std::uint8_t { cmGray, cmRgb, cmPalette, cmCmyk };

// How the samples of one pixel lie: its colour samples first (1 gray or
// palette index, 3 red-green-blue, 4 cyan-magenta-yellow-black), then its
// extra samples, one of which may be alpha. A row is width pixels of these,
// packed most significant bit first (as TIFF packs any depth but 8 and 16)
// and starting on a byte; 16-bit samples are native words.
struct TSampleLayout {
  TColourModel model = TColourModel::cmRgb;
  bool minIsWhite = false;  // gray: 0 is white
  int bitsPerSample = 8;    // 1 to 16 (palette indices up to 8)
  int samplesPerPixel = 3;
  int alphaSample = -1;        // index of the alpha sample, or -1
  bool premultiplied = false;  // alpha is associated: the colours carry it
  // For cmPalette: 2^bitsPerSample red, green, blue entries in 8 bits.
  std::vector<std::array<std::uint8_t, 3>> palette;
};

// The colour samples a model has.
int ColourSamples(TColourModel model);

// Sample number index of a row of samples packed bits each (1 to 16), most
// significant bit first; and a sample put there into a row whose bits
// there are 0.
std::uint32_t PackedSampleOf(const std::uint8_t* row, std::size_t index, int bits);
void PutPackedSample(std::uint8_t* row, std::size_t index, int bits, std::uint32_t value);

// Turns rows of samples into blue, green, red rows: 16-bit samples rounded
// to 8 bits, samples of 9 to 15 bits widened to 16 ((v x 65535 + max / 2) /
// max) and then so, samples of fewer bits widened to 8 ((v x 255 + max / 2)
// / max), CMYK as a JPEG file's, transparency composited onto the
// background in 8 or 16 bits.
// Keeps its scratch from row to row.
class TRowConverter {
 public:
  // For rows of width pixels laid out as layout says (checked by the reader:
  // a layout outside the list above is not converted).
  void Prepare(const TSampleLayout& layout, std::int32_t width, TRgbColour background);
  // One row: samples as layout says (16-bit ones at a 2-byte boundary), out
  // width x 3 bytes.
  void Convert(const std::uint8_t* samples, std::uint8_t* out);

 private:
  TSampleLayout layout_;
  std::int32_t width_ = 0;
  TRgbColour background_;
  std::vector<std::uint8_t> rgba8_;
  std::vector<std::uint16_t> rgba16_;
};

}  // namespace quorvel::tiff
