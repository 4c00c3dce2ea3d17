#pragma once
// The pixel rules every reader follows on its way to the rows of
// picture_reader.h: 16-bit channels rounded to 8 bits, transparency
// composited onto the background, blue-green-red order. Only the readers
// in this folder include it.

#include <cstdint>

#include "imageio/picture_reader.h"

namespace quorvel::pixel_rules {

// A 16-bit channel in 8 bits, rounded to nearest: (v x 255 + 32767) / 65535.
constexpr std::uint8_t Round16To8(std::uint32_t value) {
  return static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
}

// Each turns a row of width pixels into blue, green, red bytes at out.
// Red, green, blue bytes; out may be rgb itself.
void RgbToBgr(const std::uint8_t* rgb, std::int32_t width, std::uint8_t* out);
// Red, green, blue, alpha bytes, composited onto background:
// (colour x alpha + background x (255 - alpha) + 127) / 255.
void Rgba8ToBgr(const std::uint8_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out);
// Red, green, blue, alpha in 16 bits each, composited onto the background
// (each channel times 257) as above in 16 bits, then rounded to 8 bits.
void Rgba16ToBgr(const std::uint16_t* rgba, std::int32_t width, TRgbColour background, std::uint8_t* out);
// The same for colours already multiplied by their alpha (associated alpha,
// as a TIFF or a HEIF may store them): the background fills what alpha
// leaves, (colour x 255 + background x (255 - alpha) + 127) / 255, and a
// colour above its alpha, which the file should not hold, saturates at 255.
void PremultipliedRgba8ToBgr(const std::uint8_t* rgba, std::int32_t width, TRgbColour background,
                             std::uint8_t* out);
void PremultipliedRgba16ToBgr(const std::uint16_t* rgba, std::int32_t width, TRgbColour background,
                              std::uint8_t* out);

}  // namespace quorvel::pixel_rules
