/*
 * Hands out reusable byte blocks and creates a scratch's parts on first use, here where Parts is a
 * complete type.
 */
#include "resample/row_scratch.h"

namespace quorvel {

std::uint8_t* ScratchBuffer::Get(std::size_t size) {
  // A buffer far larger than needed, after an outsized picture, is given back.
  if (size > capacity_ || (capacity_ > (std::size_t{64} << 20) && capacity_ > 4 * size)) {
    // Frees the old block first, so both are never held at once; capacity 0 stays true if new
    // throws.
    data_.reset();
    capacity_ = 0;
    data_.reset(new std::uint8_t[size]);
    capacity_ = size;
  }
  return data_.get();
}

// Parts sit behind pointers, so references handed out earlier survive growth of the vector.
ScratchPart& TResampleScratch::Parts::Part(std::size_t index) {
  while (parts.size() <= index) parts.push_back(std::make_unique<ScratchPart>());
  return *parts[index];
}

TResampleScratch::TResampleScratch() = default;
TResampleScratch::~TResampleScratch() = default;
TResampleScratch::TResampleScratch(TResampleScratch&&) noexcept = default;
TResampleScratch& TResampleScratch::operator=(TResampleScratch&&) noexcept = default;

void TResampleScratch::Release() noexcept { parts_.reset(); }

TResampleScratch::Parts& TResampleScratch::Internal() {
  if (!parts_) parts_ = std::make_unique<Parts>();
  return *parts_;
}

}  // namespace quorvel
