/*
 * Rows of decoded samples become blue, green, red rows in two steps: pixels are gathered as RGBA
 * in scratch memory, then the pixel rules composite them onto the background. Prepare must run
 * before Convert, as it stores the layout and sizes the scratch that Convert fills. 16-bit samples
 * keep their depth until the second step; smaller ones go through 8 bits. Rows already laid out as
 * a step needs them skip the gathering.
 */
#include "imageio/tiff_samples_internal.h"

#include <algorithm>

#include "imageio/pixel_rules_internal.h"

namespace quorvel::tiff {

namespace {

// Sample number index of a row whose samples have fewer than 8 bits, packed
// most significant bit first.
std::uint32_t PackedSample(const std::uint8_t* row, std::size_t index, int bits) {
  // Samples of 1, 2 or 4 bits never straddle two bytes, so one byte is enough. For 2 bits and
  // index 5, bit is 10: byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
  const std::size_t bit = index * static_cast<std::size_t>(bits);
  return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

// A colour channel under an ink, as the JPEG reader turns CMYK: the ink
// and black take away what they cover, rounded to nearest.
template <std::uint32_t maxValue>
std::uint32_t InkToChannel(std::uint32_t ink, std::uint32_t black) {
  // Half of maxValue is added before the division to round. Ink 100 under black 51 of 255 gives
  // (155 x 204 + 127) / 255 = 124. At 65535 the largest sum is 4294868992, which still fits 32
  // bits.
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

void TRowConverter::Prepare(const TSampleLayout& layout, std::int32_t width, TRgbColour background) {
  layout_ = layout;
  width_ = width;
  background_ = background;
  // Four values a pixel, whatever the file holds, because both scratch rows are RGBA.
  const std::size_t values = static_cast<std::size_t>(width) * 4;
  if (layout.bitsPerSample == 16) {
    rgba16_.resize(values);
  } else {
    rgba8_.resize(values);
  }
}

void TRowConverter::Convert(const std::uint8_t* samples, std::uint8_t* out) {
  const std::size_t perPixel = static_cast<std::size_t>(layout_.samplesPerPixel);
  // Such rows are already RGBA in order, so at 8 and 16 bits they are composited straight from
  // samples without a copy.
  const bool rgba = layout_.model == TColourModel::cmRgb && perPixel == 4 && layout_.alphaSample == 3;
  if (layout_.bitsPerSample == 16) {
    const auto* words = reinterpret_cast<const std::uint16_t*>(samples);
    const std::uint16_t* rgba16 = words;
    if (!rgba) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
        const std::uint16_t* pixel = words + x * perPixel;
        std::uint16_t* to = rgba16_.data() + x * 4;
        switch (layout_.model) {
          case TColourModel::cmGray: {
            const std::uint16_t level = layout_.minIsWhite ? static_cast<std::uint16_t>(65535 - pixel[0]) : pixel[0];
            to[0] = to[1] = to[2] = level;
            break;
          }
          case TColourModel::cmCmyk:
            for (int channel = 0; channel < 3; ++channel) {
              to[channel] = static_cast<std::uint16_t>(InkToChannel<65535>(pixel[channel], pixel[3]));
            }
            break;
          default:
            std::copy(pixel, pixel + 3, to);
            break;
        }
        // Without an alpha sample the pixel is opaque, so the background does not show through.
        to[3] = layout_.alphaSample >= 0 ? pixel[layout_.alphaSample] : 65535;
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
  // No alpha can be present with three samples, so only the channel order changes and the
  // background is not needed.
  if (bits == 8 && layout_.model == TColourModel::cmRgb && perPixel == 3) {
    return pixel_rules::RgbToBgr(samples, width_, out);
  }
  const std::uint8_t* rgba8 = samples;
  if (bits != 8 || !rgba) {
    const std::uint32_t maxValue = (1u << bits) - 1;
    const auto raw = [&](std::size_t index) {
      return bits == 8 ? std::uint32_t{samples[index]} : PackedSample(samples, index, bits);
    };
    // 255 is a multiple of 1, 3 and 15, so the division is exact: a 4-bit 7 becomes 7 x 255 / 15 =
    // 119. 8-bit values stay as they are.
    const auto widened = [&](std::size_t index) { return raw(index) * 255 / maxValue; };
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      const std::size_t first = x * perPixel;
      std::uint8_t* to = rgba8_.data() + x * 4;
      switch (layout_.model) {
        case TColourModel::cmGray: {
          const std::uint32_t level = widened(first);
          // Inverted after widening, so 255 serves every depth: a 2-bit 1 widens to 85 and becomes
          // 170 where 0 is white.
          to[0] = to[1] = to[2] = static_cast<std::uint8_t>(layout_.minIsWhite ? 255 - level : level);
          break;
        }
        case TColourModel::cmPalette: {
          // The index is taken raw, since widening would point it at another entry. One past the
          // end takes the last entry, which needs a palette that is not empty.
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
