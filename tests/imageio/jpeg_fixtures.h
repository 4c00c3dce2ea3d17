#pragma once
// JPEG files for the tests, made with libjpeg directly so that every variant
// the reader meets (colour spaces, arithmetic coding, progressive scans) can
// be produced on the spot. A library error here ends the test program with
// the library's message, which is what a broken fixture deserves.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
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
  bool halfWidthChroma = false;        // 4:2:2 instead of the library's 4:2:0
  bool optimizeCoding = false;         // Huffman tables made for the picture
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
  if (fixture.halfWidthChroma) info.comp_info[0].v_samp_factor = 1;
  info.optimize_coding = fixture.optimizeCoding;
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

// Samples of a photograph-like picture: a slope of colour under grain of the
// given strength (0 to 255), in RGB.
inline std::vector<std::uint8_t> PhotoLikeSamples(int width, int height, int grain) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(static_cast<unsigned>(width * 31 + grain));
  std::uniform_int_distribution<int> noise(-grain / 2, grain / 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int slope[3] = {x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height) + 64};
      for (int c = 0; c < 3; ++c) {
        samples[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(slope[c] + noise(random), 0, 255));
      }
    }
  }
  return samples;
}

// The file decoded by the library with its defaults, as red, green, blue
// samples, rows top first: pixels as another program would show them.
inline std::vector<std::uint8_t> LibraryDecodedSamples(const std::vector<std::uint8_t>& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 3;
  std::vector<std::uint8_t> samples(rowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.data() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return samples;
}

// The quality whose scaling of the standard luminance table (the JPEG
// standard's Annex K.1, scaled as the IJG library does, held in 1..255) is
// the file's first table; 0 when none is.
inline int StandardTableQualityOf(const std::vector<std::uint8_t>& file) {
  static constexpr int kLuminance[64] = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
      69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
      81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  int found = 0;
  for (int quality = 1; quality <= 100 && found == 0; ++quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    bool same = true;
    // The file's table is in zigzag order, the standard's in natural order.
    for (int i = 0; i < 64 && same; ++i) {
      same = info.quant_tbl_ptrs[0]->quantval[i] == std::clamp((kLuminance[i] * scale + 50) / 100, 1, 255);
    }
    if (same) found = quality;
  }
  jpeg_destroy_decompress(&info);
  return found;
}

}  // namespace quorvel::test
