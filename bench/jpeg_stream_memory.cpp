// Peak memory of a huge JPEG going through the reader and writer row by
// row, for /usr/bin/time -v (its "Maximum resident set size"):
//
//   jpeg_stream_memory make FILE WIDTH HEIGHT [progressive] [gray]
//       writes a generated, photograph-like JPEG at quality 90, row by row:
//       no raster of it exists (a progressive one needs the library's
//       coefficient buffer while it is written).
//   jpeg_stream_memory shrink IN OUT FACTOR [whole]
//       decodes IN row by row from the file kept open (whole: into one
//       raster with DecodeToBitmap, the way without rows), averages
//       FACTOR x FACTOR blocks as a stand-in for the resizer, and encodes
//       the rows into OUT at quality 85.
//
// Both print their time and the peak resident size the system reports.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "core/errors.h"
#include "imageio/jpeg_reader.h"
#include "imageio/jpeg_writer.h"

namespace {

using namespace quorvel;

long PeakResidentMegabytes() {
#if defined(_WIN32)
  return -1;  // ask the task manager
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
#endif
}

// Smooth waves with noise, so that the file compresses about as a
// photograph does (2 to 3 bits a pixel at quality 90), not as a flat one.
void GeneratedRow(std::uint32_t& seed, int width, int y, int components, std::vector<JSAMPLE>& row) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < components; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double wave = std::sin(x / (37.0 + 11 * c)) * std::cos(y / (53.0 - 7 * c)) +
                          0.3 * std::sin((x + y) / (5.0 + c));
      const int value = 128 + static_cast<int>(90 * wave) + static_cast<int>(seed >> 27) - 16;
      row[static_cast<std::size_t>(x) * components + c] = static_cast<JSAMPLE>(std::clamp(value, 0, 255));
    }
  }
}

int Make(const std::string& path, int width, int height, bool progressive, bool gray) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return 1;
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // a library error ends the program with its message
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = gray ? 1 : 3;
  info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * info.input_components);
  std::uint32_t seed = 1;
  while (info.next_scanline < info.image_height) {
    GeneratedRow(seed, width, static_cast<int>(info.next_scanline), info.input_components, row);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
  return 0;
}

int Shrink(const std::string& in, const std::string& out, int factor, bool wholeRaster) {
  TJPEGReader reader;
  reader.ReadJpegFile(in);
  Bitmap whole;
  TJPEGRowLayout layout;
  if (wholeRaster) {
    reader.DecodeToBitmap(whole);
    layout.width = whole.Width();
    layout.height = whole.Height();
    layout.format = whole.PixelFormat();
    layout.palette = whole.Palette();
    layout.rowBytes = static_cast<std::size_t>(whole.Width()) * (whole.BitsPerPixel() / 8);
  } else {
    layout = reader.StartRows();
  }
  const int outWidth = (layout.width + factor - 1) / factor;
  const int outHeight = (layout.height + factor - 1) / factor;
  TJPEGWriter writer;
  writer.SetJpegQuality(85);
  writer.StartRows(outWidth, outHeight, reader.IccProfile());

  std::vector<std::uint8_t> row(layout.rowBytes);
  std::uint8_t* rows[] = {row.data()};
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(outWidth) * 3);
  std::vector<std::uint8_t> outRow(static_cast<std::size_t>(outWidth) * 3);
  const std::uint8_t* outRows[] = {outRow.data()};
  int rowsInSums = 0;
  for (int y = 0; y < layout.height; ++y) {
    if (wholeRaster) {
      std::memcpy(row.data(), whole.ScanLine(y), row.size());
    } else {
      reader.ReadRows(rows);
    }
    for (int x = 0; x < layout.width; ++x) {
      std::uint32_t* sum = &sums[static_cast<std::size_t>(x / factor) * 3];
      if (layout.format == TPixelFormat::pf8bit) {
        const TPaletteEntry& entry = layout.palette[row[static_cast<std::size_t>(x)]];
        sum[0] += entry.blue, sum[1] += entry.green, sum[2] += entry.red;
      } else {
        for (int c = 0; c < 3; ++c) sum[c] += row[static_cast<std::size_t>(x) * 3 + c];
      }
    }
    if (++rowsInSums == factor || y == layout.height - 1) {
      for (int x = 0; x < outWidth; ++x) {
        const int columns = std::min(factor, layout.width - x * factor);
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = static_cast<std::size_t>(x) * 3 + c;
          outRow[i] = static_cast<std::uint8_t>(sums[i] / static_cast<std::uint32_t>(columns * rowsInSums));
        }
      }
      writer.WriteRows(outRows);
      std::fill(sums.begin(), sums.end(), 0);
      rowsInSums = 0;
    }
  }
  writer.WriteJpegFile(out);
  std::printf("%d x %d -> %d x %d\n", layout.width, layout.height, outWidth, outHeight);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto has = [&](const char* word) { return std::find(args.begin(), args.end(), word) != args.end(); };
  const auto start = std::chrono::steady_clock::now();
  int status = 2;
  try {
    if (args.size() >= 4 && args[0] == "make") {
      status = Make(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), has("progressive"), has("gray"));
    } else if (args.size() >= 4 && args[0] == "shrink") {
      status = Shrink(args[1], args[2], std::max(1, std::atoi(args[3].c_str())), has("whole"));
    } else {
      std::fprintf(stderr,
                   "usage: jpeg_stream_memory make FILE WIDTH HEIGHT [progressive] [gray]\n"
                   "       jpeg_stream_memory shrink IN OUT FACTOR [whole]\n");
      return 2;
    }
  } catch (const Exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f s, peak resident %ld MB\n", seconds, PeakResidentMegabytes());
  return status;
}
