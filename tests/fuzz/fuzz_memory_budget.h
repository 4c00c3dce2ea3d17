#pragma once
// The fuzz targets' memory limit relative to the picture: a reader call may
// take at most 10 times the picture's size (width x height x 3 bytes, the
// raster a picture becomes, or more where the file declares more samples a
// pixel) above what was live when it began, plus the
// decode buffers the reader declares for it (DecodeBufferBytes) and an
// allowance for the libraries' own state. Before a header is known, the
// input's own size stands in for the picture's. A call that takes more
// stops the target with the stack of the allocation that went over, and
// libFuzzer keeps the input as a crash.
//
// libFuzzer's -malloc_limit_mb and -rss_limit_mb hold every input to one
// fixed limit, which cannot tell a 37 x 23 picture from a 4000 x 3000 one:
// .ci/run sets them as the outer bound (the 1 GiB decode budget for one
// allocation), for what happens outside a watched call and for pictures
// whose 10 times are more than the machine has.
//
// The heap is watched through the sanitizers' allocation hooks: without
// AddressSanitizer the limit is not checked.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_FUZZ_WATCHES_HEAP 1
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace quorvel::fuzzing {

// How many times its size a picture may take.
inline constexpr std::uint64_t kPictureTimes = 10;
// What the libraries take whatever the picture's size: codec contexts,
// tables, zlib's window, libde265's and dav1d's per-decoder state, our
// readers' few rows. The most a seed of tests/fuzz/seeds or a fixture of
// tests/data takes above 10 times its picture is 7.6 MiB (liblzma's
// dictionary, for an LZMA-compressed TIFF of 128 x 128 pixels); libde265's
// and dav1d's decoders take less than 0.5 MiB.
inline constexpr std::uint64_t kLibraryAllowanceBytes = std::uint64_t{16} << 20;

// The picture's size: width x height x 3 bytes, the raster it becomes, or
// its samples' bytes where the file declares more a pixel (a TIFF's extra
// samples).
inline std::uint64_t PictureBytes(std::int64_t width, std::int64_t height, std::uint64_t bytesPerPixel = 3) {
  const std::uint64_t w = static_cast<std::uint64_t>(width < 0 ? -width : width);
  const std::uint64_t h = static_cast<std::uint64_t>(height < 0 ? -height : height);
  const std::uint64_t cap = std::uint64_t{1} << 62;
  const std::uint64_t perPixel = bytesPerPixel < 3 ? 3 : bytesPerPixel;
  if (w != 0 && h > cap / w / perPixel) return cap;
  return w * h * perPixel;
}

// The limit of a call on a picture of width x height whose reader declares
// decodeBufferBytes: saturates rather than wraps for absurd headers.
inline std::uint64_t PictureLimit(std::int64_t width, std::int64_t height, std::uint64_t decodeBufferBytes = 0,
                                  std::uint64_t bytesPerPixel = 3) {
  const std::uint64_t picture = PictureBytes(width, height, bytesPerPixel);
  const std::uint64_t cap = std::uint64_t{1} << 62;
  if (picture > cap / kPictureTimes || decodeBufferBytes > cap) return cap;
  return kLibraryAllowanceBytes + picture * kPictureTimes + decodeBufferBytes;
}

// The limit of a call before the header is known: the input's bytes stand
// for the picture's.
inline std::uint64_t InputLimit(std::size_t inputBytes) {
  return kLibraryAllowanceBytes + std::uint64_t{inputBytes} * kPictureTimes;
}

namespace memory_watch {

struct TState {
  std::atomic<bool> on{false};
  std::atomic<std::int64_t> grown{0};  // heap bytes taken since the watch began, less those given back
  std::atomic<std::int64_t> peak{0};
  std::int64_t limit = 0;
  const char* what = "";
  // QUORVEL_FUZZ_MEMORY_REPORT set: every watch prints its peak, to see
  // what the seeds take (run the target on files, not fuzzing).
  bool report = std::getenv("QUORVEL_FUZZ_MEMORY_REPORT") != nullptr;
};

inline TState& State() {
  static TState state;
  return state;
}

#ifdef QUORVEL_FUZZ_WATCHES_HEAP
inline void WentOver(std::size_t size) {
  TState& state = State();
  state.on = false;
  char text[256];
  const int length = std::snprintf(text, sizeof text,
                                   "==%d== quorvel fuzz: %s took %lld bytes, over its limit of %lld (the allocation "
                                   "that went over: %zu bytes)\n",
                                   static_cast<int>(getpid()), state.what, static_cast<long long>(state.grown.load()),
                                   static_cast<long long>(state.limit), size);
  if (length > 0) [[maybe_unused]] auto written = write(2, text, static_cast<std::size_t>(length));
  __sanitizer_print_stack_trace();
  __builtin_trap();
}

inline void OnMalloc(const volatile void*, std::size_t size) {
  TState& state = State();
  if (!state.on.load(std::memory_order_relaxed)) return;
  const std::int64_t grown = state.grown.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = state.peak.load(std::memory_order_relaxed);
  while (grown > peak && !state.peak.compare_exchange_weak(peak, grown)) {
  }
  if (grown > state.limit) WentOver(size);
}

inline void OnFree(const volatile void* pointer) {
  TState& state = State();
  if (pointer == nullptr || !state.on.load(std::memory_order_relaxed)) return;
  state.grown.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

inline void Install() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
}
#else
inline void Install() {}
#endif

}  // namespace memory_watch

// Watches the heap from its construction to its end: what is taken in
// between, less what is given back, must stay within limit bytes. One at a
// time.
class TMemoryWatch {
 public:
  TMemoryWatch(const char* what, std::uint64_t limit) {
    memory_watch::Install();
    memory_watch::TState& state = memory_watch::State();
    state.what = what;
    state.limit = static_cast<std::int64_t>(limit > (std::uint64_t{1} << 62) ? std::uint64_t{1} << 62 : limit);
    state.grown = 0;
    state.peak = 0;
    state.on = true;
  }
  ~TMemoryWatch() {
    memory_watch::TState& state = memory_watch::State();
    state.on = false;
    if (state.report) {
      std::fprintf(stderr, "quorvel fuzz memory: %s took %lld of %lld bytes\n", state.what,
                   static_cast<long long>(state.peak.load()), static_cast<long long>(state.limit));
    }
  }
  TMemoryWatch(const TMemoryWatch&) = delete;
  TMemoryWatch& operator=(const TMemoryWatch&) = delete;
};

}  // namespace quorvel::fuzzing
