#pragma once
// glibc gives every block above its mmap threshold (128 KiB at first, rising
// as large blocks are freed) fresh pages from the kernel and returns the top
// of the heap once more than its trim threshold is free. A run frees and
// allocates the same large buffers (the JPEG library's, the rasters) for
// every picture, so each picture paid for its page faults anew.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel {

// Keeps blocks up to 32 MiB (glibc's largest mmap threshold on 64 bits) in
// the heap and up to 256 MiB of free heap in the process, so that the next
// picture reuses the pages of the last one. One arena for all threads: the
// workers allocate few, large blocks, so they do not contend, and blocks
// freed by one worker serve the next instead of idling in a heap of its own
// (peak memory of a two-worker run fell from about 330 to 250 MB).
// Call first thing in main.
// Does nothing outside glibc.
inline void KeepLargeBuffersForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * 1024 * 1024 * sizeof(long)));
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace quorvel
