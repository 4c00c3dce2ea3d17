#include "imageio/jpeg_coefficients_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <jerror.h>

#include "core/platform/pages.h"

namespace quorvel::jpeg_coefficients {

namespace {

// Each block has pages of its own, apart from the heap: blocks of tens of
// megabytes freed into the heap among small blocks left holes in it that
// the process kept.
struct TEntry {
  void* data = nullptr;
  std::uint64_t size = 0;    // as mapped
  std::uint64_t held = 0;    // of its bytes from its start, those whose pages may hold memory
  std::uint64_t needed = 0;  // in use: what its decode asked for
};

void FreeMemory(const TEntry& block) { platform::UnmapPages(block.data, block.size); }

// The blocks freed and kept, and those in use, for the whole process. A
// kept block serves any decode it is large enough for, its pages already
// in place; its pages beyond what that decode asked for are given back to
// the system only when the blocks in use would hold more than the bytes
// allowed, within which the decodes' callers keep what they ask for.
// (Counted by their whole sizes, the blocks of fifteen decodes over copies
// of the benchmark photographs held up to 30 % more than that.)
class TStore {
 public:
  ~TStore() {
    for (const TEntry& block : kept_) FreeMemory(block);
  }

  // The smallest kept block of at least bytes, or else new memory, for
  // which kept blocks are freed first, the smallest first, as far as they
  // would pass the limit.
  std::pair<void*, std::uint64_t> Take(std::uint64_t bytes) {
    std::vector<TEntry> freed;
    std::pair<void*, std::uint64_t> reused{nullptr, 0};
    {
      std::lock_guard lock(mutex_);
      const auto fitting = std::min_element(kept_.begin(), kept_.end(), [bytes](const TEntry& a, const TEntry& b) {
        const bool aFits = a.size >= bytes, bFits = b.size >= bytes;
        return aFits != bFits ? aFits : a.size < b.size;
      });
      if (fitting != kept_.end() && fitting->size >= bytes) {
        TEntry block = *fitting;
        block.held = std::max(block.held, bytes);
        block.needed = bytes;
        inUse_.push_back(block);
        keptBytes_ -= fitting->held;
        kept_.erase(fitting);
        Use(block.held);
        reused = {block.data, block.size};
      } else {
        // Counted before it is mapped, so that the kept blocks it would
        // pass the limit with go first.
        Use(bytes);
      }
      freed = FreeKeptBeyondLimit();
      DiscardBeyondAllowed();
    }
    for (const TEntry& block : freed) FreeMemory(block);
    if (reused.first != nullptr) return reused;
    void* data = platform::MapPages(bytes);
    std::lock_guard lock(mutex_);
    if (data != nullptr) {
      try {
        inUse_.push_back({data, bytes, bytes, bytes});
        return {data, bytes};
      } catch (const std::bad_alloc&) {
        platform::UnmapPages(data, bytes);
      }
    }
    usedBytes_ -= bytes;
    return {nullptr, bytes};
  }

  // Keeps the block while the limit has room for what it holds, else frees
  // it.
  void Give(void* data) {
    TEntry block;
    {
      std::lock_guard lock(mutex_);
      const auto used = std::find_if(inUse_.begin(), inUse_.end(), [data](const TEntry& b) { return b.data == data; });
      if (used == inUse_.end()) return;
      block = *used;
      inUse_.erase(used);
      usedBytes_ -= block.held;
      if (keptBytes_ + usedBytes_ + block.held <= Limit()) {
        try {
          kept_.push_back(block);
          keptBytes_ += block.held;
          return;
        } catch (const std::bad_alloc&) {
          // freed below
        }
      }
    }
    FreeMemory(block);
  }

  std::uint64_t Allow(std::uint64_t bytes) {
    std::vector<TEntry> freed;
    std::uint64_t before = 0;
    {
      std::lock_guard lock(mutex_);
      before = allowedBytes_;
      allowedBytes_ = bytes;
      usedPeakBytes_ = usedBytes_;
      freed = FreeKeptBeyondLimit();
      DiscardBeyondAllowed();
    }
    for (const TEntry& block : freed) FreeMemory(block);
    return before;
  }

 private:
  // What kept blocks and those in use may hold together: the bytes
  // allowed, and no more than the blocks in use have held at once since
  // they were set, so that memory kept never passes what the decodes
  // needed. Called with the lock held.
  std::uint64_t Limit() const { return std::min(allowedBytes_, usedPeakBytes_); }

  void Use(std::uint64_t bytes) {
    usedBytes_ += bytes;
    usedPeakBytes_ = std::max(usedPeakBytes_, usedBytes_);
  }

  // Takes kept blocks out, smallest first (the large ones save the most
  // page faults), until they and the blocks in use stay within the limit;
  // gives them for freeing outside the lock. Called with the lock held.
  std::vector<TEntry> FreeKeptBeyondLimit() {
    std::vector<TEntry> freed;
    std::sort(kept_.begin(), kept_.end(), [](const TEntry& a, const TEntry& b) { return a.size > b.size; });
    while (!kept_.empty() && keptBytes_ + usedBytes_ > Limit()) {
      try {
        freed.push_back(kept_.back());
      } catch (const std::bad_alloc&) {
        FreeMemory(kept_.back());
      }
      keptBytes_ -= kept_.back().held;
      kept_.pop_back();
    }
    return freed;
  }

  // Gives the system the pages of blocks in use beyond what their decodes
  // asked for, the most first, until the blocks in use hold no more than
  // the bytes allowed. Those pages are not the decodes' (they use the first
  // bytes they asked for alone), so this may happen while they run. Called
  // with the lock held, so that no block changes hands meanwhile.
  void DiscardBeyondAllowed() {
    while (usedBytes_ > allowedBytes_) {
      const auto most = std::max_element(inUse_.begin(), inUse_.end(), [](const TEntry& a, const TEntry& b) {
        return a.held - a.needed < b.held - b.needed;
      });
      if (most == inUse_.end() || most->held <= most->needed) return;
      platform::DiscardPages(most->data, most->needed, most->size);
      usedBytes_ -= most->held - most->needed;
      most->held = most->needed;
    }
  }

  std::mutex mutex_;
  std::vector<TEntry> kept_;
  std::vector<TEntry> inUse_;
  std::uint64_t keptBytes_ = 0;  // held by the kept blocks
  std::uint64_t usedBytes_ = 0;  // held by the blocks in use, and by new ones being mapped
  std::uint64_t allowedBytes_ = 0;
  std::uint64_t usedPeakBytes_ = 0;  // the most in use at once since the bytes allowed were set
};

TStore& Store() {
  static TStore store;
  return store;
}

}  // namespace

TBlock::~TBlock() {
  if (data_ != nullptr) Store().Give(data_);
}

TBlock::TBlock(TBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

TBlock& TBlock::operator=(TBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) Store().Give(data_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

TBlock TBlock::Take(std::uint64_t bytes) noexcept {
  try {
    const auto [data, size] = Store().Take(bytes);
    if (data == nullptr) return {};
    return TBlock(data, size);
  } catch (...) {
    return {};
  }
}

std::uint64_t KeepBytes(std::uint64_t bytes) { return Store().Allow(bytes); }

// ---------------------------------------------------------------------------
// The library's memory manager calls these three through its function
// pointers; they keep to its rules for arrays held wholly in memory
// (jmemmgr.c): rows are zeroed as they are first reached when the array
// asks for it, and reading rows never written is a bogus access.

void TArrays::Install(jpeg_decompress_struct& info) {
  info.client_data = this;
  libraryRealize_ = info.mem->realize_virt_arrays;
  info.mem->request_virt_barray = Request;
  info.mem->realize_virt_arrays = Realize;
  info.mem->access_virt_barray = Access;
}

TArrays& TArrays::Of(j_common_ptr info) { return *static_cast<TArrays*>(info->client_data); }

jvirt_barray_ptr TArrays::Request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rowCount, JDIMENSION maxAccess) {
  TArrays& self = Of(info);
  if (pool != JPOOL_IMAGE) ERREXIT1(info, JERR_BAD_POOL_ID, pool);
  if (self.arrayCount_ == MAX_COMPONENTS || self.block_) ERREXIT(info, JERR_VIRTUAL_BUG);
  TArray& array = self.arrays_[self.arrayCount_++];
  array = TArray{nullptr, blocksPerRow, rowCount, maxAccess, 0, preZero != FALSE};
  // The library only hands the pointer back to us.
  return reinterpret_cast<jvirt_barray_ptr>(&array);
}

void TArrays::Realize(j_common_ptr info) {
  TArrays& self = Of(info);
  self.libraryRealize_(info);
  if (self.arrayCount_ == 0 || self.block_) return;
  std::uint64_t bytes = 0;
  for (int i = 0; i < self.arrayCount_; ++i) {
    const TArray& array = self.arrays_[i];
    bytes += std::uint64_t{array.rowCount} * array.blocksPerRow * sizeof(JBLOCK);
  }
  self.block_ = TBlock::Take(bytes);
  if (!self.block_) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  auto* next = static_cast<JBLOCKROW>(self.block_.Data());
  for (int i = 0; i < self.arrayCount_; ++i) {
    TArray& array = self.arrays_[i];
    array.rows = static_cast<JBLOCKARRAY>(
        (*info->mem->alloc_small)(info, JPOOL_IMAGE, std::size_t{array.rowCount} * sizeof(JBLOCKROW)));
    for (JDIMENSION row = 0; row < array.rowCount; ++row, next += array.blocksPerRow) array.rows[row] = next;
  }
}

JBLOCKARRAY TArrays::Access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION firstRow, JDIMENSION rowCount,
                            boolean writable) {
  TArray& array = *reinterpret_cast<TArray*>(handle);
  const JDIMENSION endRow = firstRow + rowCount;
  if (endRow > array.rowCount || rowCount > array.maxAccess || array.rows == nullptr) {
    ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
  }
  if (array.firstUndefinedRow < endRow) {
    JDIMENSION undefinedRow = array.firstUndefinedRow;
    if (undefinedRow < firstRow) {
      // A writer may not skip rows; a reader may read ahead.
      if (writable) ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
      undefinedRow = firstRow;
    }
    if (writable) array.firstUndefinedRow = endRow;
    if (array.preZero) {
      for (; undefinedRow < endRow; ++undefinedRow) {
        std::memset(array.rows[undefinedRow], 0, std::size_t{array.blocksPerRow} * sizeof(JBLOCK));
      }
    } else if (!writable) {
      ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
  }
  return array.rows + firstRow;
}

}  // namespace quorvel::jpeg_coefficients
