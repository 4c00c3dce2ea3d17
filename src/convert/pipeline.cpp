#include "convert/pipeline_internal.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include "core/platform/file_system.h"
#include "imageio/jpeg_reader.h"

namespace quorvel {

namespace {

// How often the calling thread asks whether to stop while it waits.
constexpr std::chrono::milliseconds kStopQuestionInterval{25};

// Files a worker may make ahead of the one whose turn it is. A made file
// holds only its compressed picture, so they cost little, and they keep the
// workers busy while a long decode holds the line at the front: fifteen
// workers with four each waited for a place 14 % of the time over copies of
// the benchmark photographs, whose progressive 15-megapixel files take five
// times as long as the others.
constexpr std::size_t kSlotsPerWorker = 8;

// Decoding buffers beyond a few rows: a progressive file's coefficients, 2
// bytes per sample (88 MB for 15 megapixels at full colour resolution), a
// HEIF's planes and the picture libheif converts them to, 6 bytes a pixel
// (73 MB for a 12-megapixel phone photo). With two workers two such phone
// photos decode side by side (146 of 151 MB) and two of those progressive
// files do not (177 MB); fifteen workers hold 560 MB of them at most.
constexpr std::uint64_t kDecodeBytesBase = std::uint64_t{84} << 20;
constexpr std::uint64_t kDecodeBytesPerWorker = std::uint64_t{30} << 20;

}  // namespace

std::uint64_t DecodeBudgetBytes(int workers) {
  return kDecodeBytesBase + static_cast<std::uint64_t>(std::max(workers, 1)) * kDecodeBytesPerWorker;
}

TPipeline::TPipeline(const std::vector<std::string>& files, const TConversionRequest& request, int workers,
                     int cores)
    : files_(files),
      slotOf_(files.size(), nullptr),
      made_(files.size(), 0),
      slots_(static_cast<std::size_t>(workers) * kSlotsPerWorker + 1),
      request_(request),
      coreCount_(cores),
      decodeBudget_(DecodeBudgetBytes(workers)),
      // Coefficient buffers are kept from file to file within the budget,
      // so that each progressive file reuses the pages of the one before.
      keptCoefficientsBefore_(TJPEGReader::KeepCoefficientMemory(decodeBudget_)) {
  for (TPictureSlot& slot : slots_) freeSlots_.push_back(&slot);
  workers_.reserve(static_cast<std::size_t>(workers));
  // The workers, and the threads they start, never take an interrupt: it
  // reaches the calling thread, which holds it while it puts an output in
  // place, so that no interrupt ends the process half-way through that.
  const platform::TInterruptsHeld inherited;
  for (int i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the calling thread makes what none takes
    }
  }
  std::lock_guard lock(mutex_);
  workerCount_ = static_cast<int>(workers_.size());
}

TPipeline::~TPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  TJPEGReader::KeepCoefficientMemory(keptCoefficientsBefore_);
}

TPictureSlot* TPipeline::Await(int index, const std::function<bool()>& stopRequested) {
  const auto file = static_cast<std::size_t>(index);
  std::unique_lock lock(mutex_);
  // Without workers the calling thread makes files until this one is made;
  // those it made ahead wait in their slots for their turn.
  while (workerCount_ == 0 && made_[file] == 0) {
    lock.unlock();
    MakeNext(callerBuffers_);
    lock.lock();
  }
  while (!done_.wait_for(lock, kStopQuestionInterval, [&] { return made_[file] != 0; })) {
    lock.unlock();
    const bool stop = stopRequested();
    lock.lock();
    if (stop) return nullptr;
  }
  return slotOf_[file];
}

void TPipeline::Release(int index) {
  const auto file = static_cast<std::size_t>(index);
  // The compressed picture goes with its turn, so that free slots hold no
  // memory of the largest pictures they have made. The one slot of a run
  // without workers keeps it for the next picture: freed into the heap
  // beside a HEIF's planes, it cost 12 MB more at the peak.
  if (TPictureSlot* slot = slotOf_[file]; slot != nullptr && slots_.size() > 1) {
    try {
      TJPEGWriter emptied;
      emptied.Swap(slot->writer);
    } catch (...) {
      // Out of memory for an empty writer: the slot keeps its old one.
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (slotOf_[file] == nullptr) return;
    freeSlots_.push_back(slotOf_[file]);
    slotOf_[file] = nullptr;
  }
  wake_.notify_all();
}

void TPipeline::Work() {
  TWorkBuffers buffers;  // the worker's own, reused from file to file
  while (MakeNext(buffers)) {
  }
}

// Loads the next files into the free slots, then makes the loaded file
// that needs the most decoding memory of those whose memory is free (the
// first in list order among equals): a file that keeps the budget busy for
// long starts as early as the slots let it, rather than when its turn
// comes near, and files without decoding buffers go in list order. A file
// of a format that holds much memory opened (its whole file, or its whole
// picture) is made by the worker that loaded it, or waits like the others
// when its memory is not free. False when no file is left to make.
bool TPipeline::MakeNext(TWorkBuffers& buffers) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return false;
    if (next_ < files_.size() && !freeSlots_.empty()) {
      const std::size_t index = next_++;
      TPictureSlot& slot = *freeSlots_.back();
      freeSlots_.pop_back();
      slotOf_[index] = &slot;
      ++busy_;
      lock.unlock();
      LoadPicture(slot, files_[index]);
      const bool loaded = slot.state == TPictureState::psLoaded;
      const std::uint64_t bytes = loaded ? slot.reader->DecodeBufferBytes() : 0;
      lock.lock();
      bool makeNow = !loaded || (!slot.format->opensLight && FitsDecodeBudget(bytes));
      if (!makeNow) {
        try {
          const std::pair<std::size_t, std::uint64_t> file{index, bytes};
          loaded_.insert(std::lower_bound(loaded_.begin(), loaded_.end(), file), file);
        } catch (const std::bad_alloc&) {
          makeNow = true;  // no memory to let it wait: made now, whatever the budget says
        }
      }
      if (makeNow) {
        decodeBytes_ += bytes;
        lock.unlock();
        Make(index, buffers, bytes);
        return true;
      }
      --busy_;
      wake_.notify_all();  // a worker that waits may make it
      continue;
    }
    const auto chosen = std::max_element(loaded_.begin(), loaded_.end(), [this](const auto& a, const auto& b) {
      const bool aFits = FitsDecodeBudget(a.second), bFits = FitsDecodeBudget(b.second);
      if (aFits != bFits) return bFits;
      return a.second != b.second ? a.second < b.second : a.first > b.first;
    });
    if (chosen != loaded_.end() && FitsDecodeBudget(chosen->second)) {
      const auto [index, bytes] = *chosen;
      loaded_.erase(chosen);
      decodeBytes_ += bytes;
      ++busy_;
      lock.unlock();
      Make(index, buffers, bytes);
      return true;
    }
    if (next_ == files_.size() && loaded_.empty()) return false;
    wake_.wait(lock);
  }
}

// Makes the loaded file at index, whose decoding memory (bytes) is counted
// in use, and gives that memory back.
void TPipeline::Make(std::size_t index, TWorkBuffers& buffers, std::uint64_t bytes) {
  TPictureSlot& slot = *slotOf_[index];
  if (slot.state == TPictureState::psLoaded) {
    MakePicture(slot, buffers, request_, [this] { return ResizeThreads(); });
  }
  {
    std::lock_guard lock(mutex_);
    decodeBytes_ -= bytes;
    --busy_;
    made_[index] = 1;
  }
  done_.notify_all();
  if (bytes != 0) wake_.notify_all();
}

// Whether a file's decoding buffers may be taken now: the budget has room
// for them, or none are in use (a large one alone is always let through).
bool TPipeline::FitsDecodeBudget(std::uint64_t bytes) const {
  return bytes == 0 || decodeBytes_ == 0 || decodeBytes_ + bytes <= decodeBudget_;
}

// Threads for a resize: one, unless no file is left to start and workers
// stand idle; then the pictures still being made share them.
int TPipeline::ResizeThreads() {
  std::lock_guard lock(mutex_);
  if (next_ < files_.size() || !loaded_.empty() || busy_ == 0) return 1;
  return 1 + (std::max(coreCount_, workerCount_) - busy_) / busy_;
}

}  // namespace quorvel
