/*
 * Maps, discards and releases whole pages, through VirtualAlloc on Windows and mmap elsewhere. The
 * caller keeps both the pointer and the byte count it asked MapPages for, as the later calls need
 * them again.
 */
#include "core/platform/pages.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorvel::platform {

namespace {

std::uint64_t PageBytes() noexcept {
#if defined(_WIN32)
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  return system.dwPageSize;
#else
  const long bytes = sysconf(_SC_PAGESIZE);
  return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 4096;
#endif
}

}  // namespace

void* MapPages(std::uint64_t bytes) noexcept {
#if defined(_WIN32)
  return VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  void* pages = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
  // test for nullptr.
  return pages == MAP_FAILED ? nullptr : pages;
#endif
}

void UnmapPages(void* pages, std::uint64_t bytes) noexcept {
  if (pages == nullptr) return;
#if defined(_WIN32)
  static_cast<void>(bytes);
  // MEM_RELEASE demands a size of 0 and frees the whole reservation.
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, static_cast<size_t>(bytes));
#endif
}

void DiscardPages(void* pages, std::uint64_t keptBytes, std::uint64_t bytes) noexcept {
  static const std::uint64_t pageBytes = PageBytes();
  // Rounds up, so that a page holding any kept byte survives: with pages of 4096 bytes, 5000 kept
  // bytes give 8192.
  const std::uint64_t from = (keptBytes + pageBytes - 1) / pageBytes * pageBytes;
  if (pages == nullptr || from >= bytes) return;
  char* start = static_cast<char*>(pages) + from;
  const std::uint64_t length = bytes - from;
#if defined(_WIN32)
  // MEM_RESET: no longer of interest, not to be paged out; unlocking pages
  // that are not locked takes them out of the working set.
  VirtualAlloc(start, static_cast<SIZE_T>(length), MEM_RESET, PAGE_READWRITE);
  VirtualUnlock(start, static_cast<SIZE_T>(length));
#else
  madvise(start, static_cast<size_t>(length), MADV_DONTNEED);
#endif
}

}  // namespace quorvel::platform
