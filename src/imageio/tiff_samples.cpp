/*
 * Converts one row of decoded samples at a time into blue, green, red bytes. Prepare has to run
 * before Convert: it keeps the layout and sizes a scratch row of four values a pixel for the depth
 * in hand. Convert hands 8-bit RGB rows, and RGBA rows of 8 or 16 bits, to pixel_rules as they
 * lie; other layouts are first expanded pixel by pixel into the scratch row as RGBA. The
 * packed-sample helpers count samples, not pixels, from the start of the row.
 */
#include "imageio/tiff_samples_internal.h"

#include <algorithm>

#include "imageio/pixel_rules_internal.h"

namespace quorvel::tiff {

namespace {

// Sample number index of a row whose samples are packed, bits each (1 to
// 16), most significant bit first: the bytes it spans, and none after.
std::uint32_t PackedSample(const std::uint8_t* row, std::size_t index, int bits) {
  const std::size_t bit = index * static_cast<std::size_t>(bits);
  const std::size_t first = bit / 8;
  const std::size_t last = (bit + static_cast<std::size_t>(bits) - 1) / 8;
  std::uint32_t span = 0;
  // At most three bytes are gathered (15 bits starting at bit 7 of a byte end in the third), so
  // span can't overflow its 32 bits.
  for (std::size_t at = first; at <= last; ++at) span = (span << 8) | row[at];
  const int spanBits = static_cast<int>(8 * (last - first + 1));
  // The shift drops the bits of the samples after this one, the mask those before it. With 12
  // bits, sample 0 spans bytes 0 and 1 and shifts by 16 - 12 - 0 = 4; sample 1 starts at bit 12,
  // spans bytes 1 and 2 and shifts by 0.
  return (span >> (spanBits - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

// A sample of bits (1 to 16) widened to 16, rounded: what 16-bit samples
// are, so that it rounds to 8 bits as one of them does.
std::uint16_t WidenedTo16(std::uint32_t value, int bits) {
  const std::uint32_t maxValue = (1u << bits) - 1;
  // Adding half the divisor rounds to nearest: 2048 of 12 bits gives (2048 x 65535 + 2047) / 4095
  // = 32776. Even 65535 x 65535 + 32767 still fits 32 unsigned bits.
  return static_cast<std::uint16_t>((value * 65535 + maxValue / 2) / maxValue);
}

// A colour channel under an ink, as the JPEG reader turns CMYK: the ink
// and black take away what they cover, rounded to nearest.
template <std::uint32_t maxValue>
std::uint32_t InkToChannel(std::uint32_t ink, std::uint32_t black) {
  // Neither factor may go below 0, so ink and black must not exceed maxValue. In 8 bits, ink 100
  // under black 51 gives (155 x 204 + 127) / 255 = 124.
  return ((maxValue - ink) * (maxValue - black) + maxValue / 2) / maxValue;
}

}  // namespace

int ColourSamples(TColourModel model) {
  switch (model) {
    case TColourModel::cmRgb:
      return 3;
    case TColourModel::cmCmyk:
      return 4;
    default:
      return 1;
  }
}

void PutPackedSample(std::uint8_t* row, std::size_t index, int bits, std::uint32_t value) {
  const std::size_t bit = index * static_cast<std::size_t>(bits);
  for (int i = 0; i < bits; ++i) {
    if (((value >> (bits - 1 - i)) & 1u) == 0) continue;
    const std::size_t at = bit + static_cast<std::size_t>(i);
    // Bits are only ever set, not cleared. Value 5 as 4-bit sample 1 sets bits 5 and 7 of byte 0,
    // adding 0x05.
    row[at / 8] = static_cast<std::uint8_t>(row[at / 8] | (0x80u >> (at % 8)));
  }
}

std::uint32_t PackedSampleOf(const std::uint8_t* row, std::size_t index, int bits) {
  return PackedSample(row, index, bits);
}

void TRowConverter::Prepare(const TSampleLayout& layout, std::int32_t width, TRgbColour background) {
  layout_ = layout;
  width_ = width;
  background_ = background;
  const std::size_t values = static_cast<std::size_t>(width) * 4;
  // Convert chooses its scratch by this same test, so the two must change together.
  if (layout.bitsPerSample > 8) {
    rgba16_.resize(values);
  } else {
    rgba8_.resize(values);
  }
}

void TRowConverter::Convert(const std::uint8_t* samples, std::uint8_t* out) {
  const std::size_t perPixel = static_cast<std::size_t>(layout_.samplesPerPixel);
  // A fourth sample that isn't alpha keeps the row off the direct path; otherwise it would be
  // taken for transparency.
  const bool rgba = layout_.model == TColourModel::cmRgb && perPixel == 4 && layout_.alphaSample == 3;
  if (layout_.bitsPerSample > 8) {
    // 16-bit RGBA is taken as it is; every other layout is put into RGBA
    // in 16 bits, samples of 9 to 15 bits widened to 16 on the way.
    const int bits = layout_.bitsPerSample;
    const auto* words = reinterpret_cast<const std::uint16_t*>(samples);
    const std::uint16_t* rgba16 = words;
    if (bits != 16 || !rgba) {
      const auto sample = [&](std::size_t index) {
        return bits == 16 ? words[index] : WidenedTo16(PackedSample(samples, index, bits), bits);
      };
      for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
        const std::size_t first = x * perPixel;
        std::uint16_t* to = rgba16_.data() + x * 4;
        switch (layout_.model) {
          case TColourModel::cmGray: {
            const std::uint16_t level = sample(first);
            // Inverted after widening, so the full 16-bit range applies at any depth.
            to[0] = to[1] = to[2] = layout_.minIsWhite ? static_cast<std::uint16_t>(65535 - level) : level;
            break;
          }
          case TColourModel::cmCmyk:
            for (std::size_t channel = 0; channel < 3; ++channel) {
              to[channel] = static_cast<std::uint16_t>(InkToChannel<65535>(sample(first + channel), sample(first + 3)));
            }
            break;
          default:
            for (std::size_t channel = 0; channel < 3; ++channel) to[channel] = sample(first + channel);
            break;
        }
        to[3] = layout_.alphaSample >= 0 ? sample(first + static_cast<std::size_t>(layout_.alphaSample)) : 65535;
      }
      rgba16 = rgba16_.data();
    }
    if (layout_.premultiplied) {
      pixel_rules::PremultipliedRgba16ToBgr(rgba16, width_, background_, out);
    } else {
      pixel_rules::Rgba16ToBgr(rgba16, width_, background_, out);
    }
    return;
  }

  const int bits = layout_.bitsPerSample;
  if (bits == 8 && layout_.model == TColourModel::cmRgb && perPixel == 3) {
    return pixel_rules::RgbToBgr(samples, width_, out);
  }
  const std::uint8_t* rgba8 = samples;
  if (bits != 8 || !rgba) {
    const std::uint32_t maxValue = (1u << bits) - 1;
    const auto raw = [&](std::size_t index) {
      return bits == 8 ? std::uint32_t{samples[index]} : PackedSample(samples, index, bits);
    };
    // At 8 bits this returns the value unchanged; 1 of 2 bits gives (255 + 1) / 3 = 85.
    const auto widened = [&](std::size_t index) { return (raw(index) * 255 + maxValue / 2) / maxValue; };
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      const std::size_t first = x * perPixel;
      std::uint8_t* to = rgba8_.data() + x * 4;
      switch (layout_.model) {
        case TColourModel::cmGray: {
          const std::uint32_t level = widened(first);
          to[0] = to[1] = to[2] = static_cast<std::uint8_t>(layout_.minIsWhite ? 255 - level : level);
          break;
        }
        case TColourModel::cmPalette: {
          // The index is used raw, not widened, and one past the palette's end takes the last
          // entry. The palette must hold at least one.
          const std::size_t index = std::min<std::size_t>(raw(first), layout_.palette.size() - 1);
          std::copy(layout_.palette[index].begin(), layout_.palette[index].end(), to);
          break;
        }
        case TColourModel::cmCmyk:
          for (std::size_t channel = 0; channel < 3; ++channel) {
            to[channel] = static_cast<std::uint8_t>(InkToChannel<255>(widened(first + channel), widened(first + 3)));
          }
          break;
        default:
          for (std::size_t channel = 0; channel < 3; ++channel) {
            to[channel] = static_cast<std::uint8_t>(widened(first + channel));
          }
          break;
      }
      // Without an alpha sample the pixel is opaque; this also fills the fourth byte that a
      // palette entry leaves unset.
      to[3] = layout_.alphaSample >= 0
                  ? static_cast<std::uint8_t>(widened(first + static_cast<std::size_t>(layout_.alphaSample)))
                  : 255;
    }
    rgba8 = rgba8_.data();
  }
  if (layout_.premultiplied) {
    pixel_rules::PremultipliedRgba8ToBgr(rgba8, width_, background_, out);
  } else {
    pixel_rules::Rgba8ToBgr(rgba8, width_, background_, out);
  }
}

}  // namespace quorvel::tiff
