#include "core/platform/pages.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace quorvel::platform {

void* MapPages(std::uint64_t bytes) noexcept {
#if defined(_WIN32)
  return VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  void* pages = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
#endif
}

void UnmapPages(void* pages, std::uint64_t bytes) noexcept {
  if (pages == nullptr) return;
#if defined(_WIN32)
  static_cast<void>(bytes);
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, static_cast<size_t>(bytes));
#endif
}

}  // namespace quorvel::platform
