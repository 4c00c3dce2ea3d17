#pragma once
// What a TResampleScratch holds. Internal to the module.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "resample/resample_scratch.h"

namespace quorvel {

// A block of bytes that is reused from one pass to the next. Nothing in it
// is cleared: every byte is written before it is read.
class ScratchBuffer {
 public:
  std::uint8_t* Get(std::size_t size);
  std::uint8_t* Data() const { return data_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

// The memory of one thread of a pass (or of one stream).
struct ScratchPart {
  ScratchBuffer prepared;  // two source rows in the row code's prepared form
  ScratchBuffer channels;  // two source rows as channel bytes, for formats that need converting
  ScratchBuffer ring;      // intermediate rows
  ScratchBuffer target;    // a target row as channel bytes, for formats that need converting
  std::vector<std::int32_t> ringRow;      // source row held by each ring slot, -1 for none
  std::vector<const std::uint8_t*> rows;  // the intermediate rows of one vertical list
};

struct TResampleScratch::Parts {
  std::vector<std::unique_ptr<ScratchPart>> parts;
  // Part `index`, made when missing. Throws std::bad_alloc.
  ScratchPart& Part(std::size_t index);
};

}  // namespace quorvel
