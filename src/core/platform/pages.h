#pragma once
// Memory straight from the system, in whole pages, for large buffers that a
// program keeps apart from its heap: given back, they leave no hole in it.

#include <cstdint>

namespace quorvel::platform {

// Zeroed pages of at least bytes, aligned to a page; nullptr when the
// system has none.
void* MapPages(std::uint64_t bytes) noexcept;

// Gives back pages that MapPages gave for bytes.
void UnmapPages(void* pages, std::uint64_t bytes) noexcept;

// Lets the system take back the memory of the pages that MapPages gave for
// bytes from the first page wholly beyond their first keptBytes on, while
// they stay mapped: their contents are gone (zero on Linux, undefined on
// Windows), and a page written again takes memory again.
void DiscardPages(void* pages, std::uint64_t keptBytes, std::uint64_t bytes) noexcept;

}  // namespace quorvel::platform
