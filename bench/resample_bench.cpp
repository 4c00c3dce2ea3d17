// Megapixels of source per second for the 24-bit Mitchell resize: the fast
// pass on one thread and on every core, the plain reference pass, and the
// streamed resize (TMitchellStream) on one thread; the fast ones in every
// row code this processor runs (argument "code", which the label names: 0
// portable, 1 SSE2, 2 AVX2), of which the program takes the last.
//   build/bench/resample_bench --benchmark_min_time=1
//   build/bench/resample_bench --benchmark_filter='sw:5120/.*threads:1/'
// The benchmark's own time is wall-clock (UseRealTime), as threads are used.
// ContributorTableBuild times building one weight table in each number type:
//   build/bench/resample_bench --benchmark_filter=ContributorTableBuild

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include <random>
#include <thread>

#include "resample/contributor_formula.h"
#include "resample/contributors.h"
#include "resample/mitchell_stream.h"
#include "resample/passes_internal.h"
#include "resample/row_code.h"
#include "support/mitchell_reference.h"
#include "support/x87.h"

namespace quorvel {
namespace {

Bitmap Picture(int width, int height) {
  Bitmap picture(width, height, TPixelFormat::pf24bit);
  std::mt19937 random(1);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

int AllCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The row code of argument `index` for the rest of the benchmark, named in
// its label.
void ForceCode(benchmark::State& state, int index, std::optional<TForcedInstructionSet>& forced) {
  const auto set = static_cast<TInstructionSet>(state.range(index));
  state.SetLabel(NameOf(set));
  forced.emplace(set);
}

// Arguments: source width, height, target width, height, threads (0: the
// reference pass), row code.
void Mitchell24(benchmark::State& state) {
  const auto srcWidth = static_cast<int>(state.range(0)), srcHeight = static_cast<int>(state.range(1));
  const auto dstWidth = static_cast<int>(state.range(2)), dstHeight = static_cast<int>(state.range(3));
  const auto threads = static_cast<int>(state.range(4));
  std::optional<TForcedInstructionSet> forced;
  if (threads == 0) {
    state.SetLabel("reference");
  } else {
    ForceCode(state, 5, forced);
  }
  const Bitmap source = Picture(srcWidth, srcHeight);
  Bitmap target(dstWidth, dstHeight, TPixelFormat::pf24bit);
  // Tables are built once and cached, scratch is kept from one picture to
  // the next, as in a run of pictures of one size: neither is timed.
  const auto tables = {GetContributorTable(srcWidth, dstWidth), GetContributorTable(srcHeight, dstHeight)};
  TResampleScratch scratch;
  for (auto _ : state) {
    if (threads == 0) {
      reference::MitchellPass24(source, target, nullptr, nullptr);
    } else {
      MitchellPass24(source, target, nullptr, nullptr, threads, &scratch);
    }
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  if (target.Width() != dstWidth || target.Height() != dstHeight) state.SkipWithError("wrong size");
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(srcWidth) * srcHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads;
}

const std::vector<std::vector<std::int64_t>> kSizes = {
    {4000, 3000, 2000, 1500},
    {4000, 3000, 1000, 750},
    {1000, 750, 2000, 1500},
    // The photographs' own sizes, halved.
    {5120, 2880, 2560, 1440},
    {2560, 1600, 1280, 800},
};

std::vector<std::int64_t> With(std::vector<std::int64_t> args, std::initializer_list<std::int64_t> more) {
  args.insert(args.end(), more);
  return args;
}

void Sizes(benchmark::internal::Benchmark* bench) {
  for (const auto& size : kSizes) bench->Args(With(size, {0, 0}));
  for (int threads : {1, AllCores()}) {
    for (const auto& size : kSizes) {
      for (TInstructionSet set : RowCodeInstructionSets()) bench->Args(With(size, {threads, static_cast<int>(set)}));
    }
  }
  bench->ArgNames({"sw", "sh", "dw", "dh", "threads", "code"});
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(Mitchell24)->Apply(Sizes);

// The streamed resize. Each source row is first copied into a row buffer,
// as a decoder hands its rows over in a buffer of its own (where they are
// fresh in the cache), and target rows are pulled into a picture, so that it
// compares with Mitchell24 at threads 1. Arguments: source width, height,
// target width, height, row code.
void MitchellStream24(benchmark::State& state) {
  const auto srcWidth = static_cast<int>(state.range(0)), srcHeight = static_cast<int>(state.range(1));
  const auto dstWidth = static_cast<int>(state.range(2)), dstHeight = static_cast<int>(state.range(3));
  std::optional<TForcedInstructionSet> forced;
  ForceCode(state, 4, forced);
  const Bitmap source = Picture(srcWidth, srcHeight);
  Bitmap target(dstWidth, dstHeight, TPixelFormat::pf24bit);
  const auto tables = {GetContributorTable(srcWidth, dstWidth), GetContributorTable(srcHeight, dstHeight)};
  TResampleScratch scratch;
  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(srcWidth) * 3);
  for (auto _ : state) {
    TMitchellStream stream(srcWidth, srcHeight, dstWidth, dstHeight, scratch);
    while (!stream.Done()) {
      if (stream.SourceRowsWanted() > 0) {
        std::memcpy(decoded.data(), source.ScanLine(stream.SourceRowsPushed()), decoded.size());
        stream.PushSourceRow(decoded.data());
      } else {
        stream.PullTargetRow(target.ScanLine(stream.TargetRowsPulled()));
      }
    }
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  if (target.Width() != dstWidth || target.Height() != dstHeight) state.SkipWithError("wrong size");
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(srcWidth) * srcHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
void StreamSizes(benchmark::internal::Benchmark* bench) {
  for (const auto& size : kSizes) {
    for (TInstructionSet set : RowCodeInstructionSets()) bench->Args(With(size, {static_cast<int>(set)}));
  }
  bench->ArgNames({"sw", "sh", "dw", "dh", "code"});
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(MitchellStream24)->Apply(StreamSizes);

// Building one weight table (without its prepared form) in the number type
// of argument "type": 0 TExtended, which the program uses, 1 long double,
// only where that is the x87 extended format. Arguments: source length,
// target length, type.
void ContributorTableBuild(benchmark::State& state) {
  const std::int64_t source = state.range(0), target = state.range(1);
  const bool x87 = state.range(2) == 1;
  state.SetLabel(x87 ? "long double" : "TExtended");
  std::size_t contributors = 0;
  for (auto _ : state) {
    const TContributorTable table = x87 ? BuildContributorTable<long double>(source, target)
                                        : BuildContributorTable<TExtended>(source, target);
    contributors = 0;
    for (const TContributorList& list : table) contributors += static_cast<std::size_t>(list.LastIndex + 1);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["contributors"] =
      benchmark::Counter(static_cast<double>(contributors), benchmark::Counter::kIsIterationInvariantRate);
}
void TablePairs(benchmark::internal::Benchmark* bench) {
  const std::pair<int, int> pairs[] = {{5120, 2560}, {6000, 600}, {4032, 3024}, {1600, 6400}, {65535, 1}};
  for (const auto& [source, target] : pairs) {
    for (int type = 0; type <= (test::kLongDoubleIsX87 ? 1 : 0); ++type) bench->Args({source, target, type});
  }
  bench->ArgNames({"n", "m", "type"});
  bench->Unit(benchmark::kMicrosecond);
}
BENCHMARK(ContributorTableBuild)->Apply(TablePairs);

}  // namespace
}  // namespace quorvel
