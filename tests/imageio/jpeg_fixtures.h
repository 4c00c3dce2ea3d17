#pragma once
// JPEG files for the tests, made with libjpeg directly so that every variant
// the reader meets (colour spaces, arithmetic coding, progressive scans) can
// be produced on the spot. A library error here ends the test program with
// the library's message, which is what a broken fixture deserves.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace quorvel::test {

struct JpegFixture {
  int width = 16;
  int height = 16;
  int inputComponents = 3;
  J_COLOR_SPACE inputSpace = JCS_RGB;  // samples are in this order
  J_COLOR_SPACE fileSpace = JCS_YCbCr;
  bool adobeMarker = true;             // for CMYK: whether the Adobe marker is written
  bool arithmetic = false;
  bool progressive = false;
  bool fullChroma = false;             // 4:4:4 instead of the library's 4:2:0
  bool floatDct = false;
  int quality = 95;
  // Written after the JFIF marker: the profile in APP2 chunks, then the
  // markers (code, payload) in order.
  std::vector<std::uint8_t> iccProfile;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> markers;
};

// Encodes samples (inputComponents bytes per pixel, rows top first).
inline std::vector<std::uint8_t> MakeJpeg(const JpegFixture& fixture,
                                          const std::vector<std::uint8_t>& samples) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(fixture.width);
  info.image_height = static_cast<JDIMENSION>(fixture.height);
  info.input_components = fixture.inputComponents;
  info.in_color_space = fixture.inputSpace;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, fixture.fileSpace);
  if (fixture.fileSpace == JCS_CMYK) info.write_Adobe_marker = fixture.adobeMarker;
  jpeg_set_quality(&info, fixture.quality, TRUE);
  info.arith_code = fixture.arithmetic;
  if (fixture.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (fixture.progressive) jpeg_simple_progression(&info);
  if (fixture.floatDct) info.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&info, TRUE);
  if (!fixture.iccProfile.empty()) {
    jpeg_write_icc_profile(&info, fixture.iccProfile.data(), static_cast<unsigned>(fixture.iccProfile.size()));
  }
  for (const auto& [code, payload] : fixture.markers) {
    jpeg_write_marker(&info, code, payload.data(), static_cast<unsigned>(payload.size()));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(fixture.width) * fixture.inputComponents;
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return file;
}

// Samples of a picture in four flat quadrants, each a given colour of
// `components` bytes; sides should be multiples of 16 so no block mixes two.
inline std::vector<std::uint8_t> Quadrants(int width, int height, int components,
                                           const std::vector<std::vector<std::uint8_t>>& colours) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& colour = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      samples.insert(samples.end(), colour.begin(), colour.begin() + components);
    }
  }
  return samples;
}

}  // namespace quorvel::test
