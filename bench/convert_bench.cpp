// One picture's way through the conversion (load, decode, shrink, encode),
// with and without a file-size limit, so that the extra time of --max-size
// per picture shows: the limit's bisection encodes the kept target again,
// up to 8 times, and never decodes or resizes again.
//   build/bench/convert_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The extra time of a limit is its row's time minus that of "limit:0".
// Compare by the median; the machines are shared and noisy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/picture_job.h"
#include "imageio/jpeg_writer.h"
#include "photo_like.h"

namespace quorvel {
namespace {

// A photograph's size (3 megapixels, odd sides), shrunk to half.
constexpr int kWidth = 2047;
constexpr int kHeight = 1531;
constexpr int kQuality = 90;

// The source file, made once and removed at exit.
struct Source {
  std::filesystem::path folder;
  std::string path;

  Source() {
    folder = std::filesystem::temp_directory_path() / ("quorvel-convert-bench-" + std::to_string(std::rand()));
    std::filesystem::create_directories(folder);
    path = (folder / "photo.jpg").string();
    TJPEGWriter writer;
    writer.SetJpegQuality(kQuality);
    writer.SetSourceBitmap(bench::PhotoLikePicture(kWidth, kHeight));
    writer.WriteJpegFile(path);
  }
  ~Source() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const std::string& SourcePath() {
  static const Source source;
  return source.path;
}

TConversionRequest Half() {
  TConversionRequest settings;
  settings.RelativePercent = 50;
  settings.Quality = kQuality;
  return settings;
}

// The size of the picture made without a limit, at quality.
std::uint64_t OutputSizeAt(int quality) {
  TPictureSlot slot;
  TWorkBuffers buffers;
  LoadPicture(slot, SourcePath());
  TConversionRequest settings = Half();
  settings.Quality = quality;
  MakePicture(slot, buffers, settings, [] { return 1; });
  return slot.writer.CompressedSize();
}

// Argument: the limit. 0: none (the plain run, rows streamed to the
// encoder); 3: twice the size at the quality asked for (it fits at once);
// 2: the size at quality 75 (found by bisection); 1: a byte (fits at no
// quality). The counter "encodings" is per picture.
void MakePictureWithLimit(benchmark::State& state) {
  std::uint64_t limit = 0;
  switch (state.range(0)) {
    case 1: limit = 1; break;
    case 2: limit = OutputSizeAt(75); break;
    case 3: limit = 2 * OutputSizeAt(kQuality); break;
    default: break;
  }
  TPictureSlot slot;
  TWorkBuffers buffers;
  TConversionRequest request = Half();
  request.MaxFileBytes = limit;
  for (auto _ : state) {
    LoadPicture(slot, SourcePath());
    MakePicture(slot, buffers, request, [] { return 1; });
    if (slot.state != TPictureState::psEncoded) state.SkipWithError("not made");
  }
  // The two writers swap their counts with their data: the sum is every encoding.
  const int encodings = slot.writer.CodecRuns() + buffers.trialWriter.CodecRuns();
  state.counters["encodings"] = static_cast<double>(encodings) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(slot.writer.CompressedSize());
}
BENCHMARK(MakePictureWithLimit)->ArgName("limit")->Arg(0)->Arg(3)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
