#pragma once
// What glibc fills each new allocation with, while one lives: the
// complement of a perturb byte, as MALLOC_PERTURB_ sets it (and each freed
// block with the byte), so that a test can show that a decode's pixels do
// not depend on what the heap held. 0, glibc's default, fills nothing.
// Elsewhere (another C library, a sanitizer's allocator) it changes nothing.

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace quorvel::test {

class TAllocatorFill {
 public:
  explicit TAllocatorFill(int perturbByte) { Set(perturbByte); }
  ~TAllocatorFill() { Set(0); }
  TAllocatorFill(const TAllocatorFill&) = delete;
  TAllocatorFill& operator=(const TAllocatorFill&) = delete;

 private:
  static void Set([[maybe_unused]] int perturbByte) {
#ifdef M_PERTURB
    mallopt(M_PERTURB, perturbByte);
#endif
  }
};

}  // namespace quorvel::test
