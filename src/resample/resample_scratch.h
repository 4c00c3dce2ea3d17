#pragma once
// Working memory of the Mitchell passes that a caller keeps from one picture
// to the next.

#include <memory>

namespace quorvel {

// The rows a Mitchell resize works in (a ring of intermediate rows and a few
// source and target rows per thread; nothing of a picture's size). A caller
// that resizes picture after picture (a worker of a conversion run) keeps one
// and hands it to every resize, so the memory is taken once; without one, a
// resize takes its own and frees it at the end. One object serves one resize
// (or one stream) at a time. The memory grows to what the largest picture
// needed, and shrinks again after an outsized one.
class TResampleScratch {
 public:
  TResampleScratch();  // takes no memory yet
  ~TResampleScratch();
  TResampleScratch(TResampleScratch&&) noexcept;
  TResampleScratch& operator=(TResampleScratch&&) noexcept;

  // Frees the memory kept; the next resize takes it afresh.
  void Release() noexcept;

  // The memory itself, defined inside the engine. Throws std::bad_alloc.
  struct Parts;
  Parts& Internal();

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorvel
