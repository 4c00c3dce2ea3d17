#include "convert/pipeline_internal.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/platform/file_system.h"

namespace quorvel {

namespace {

// How often the calling thread asks whether to stop while it waits.
constexpr std::chrono::milliseconds kStopQuestionInterval{25};

// Files a worker may make ahead of the one whose turn it is. A made file
// holds only its compressed picture, so they cost little, and they keep the
// workers busy while a long decode holds the line at the front.
constexpr std::size_t kSlotsPerWorker = 4;

// Decoding buffers beyond a few rows (a progressive file's coefficients:
// 2 bytes per sample, 88 MB for 15 megapixels at full colour resolution; a
// HEIF's planes and its converted picture, 6 bytes a pixel, 73 MB for a
// 12-megapixel phone photo) the workers may hold at once, per worker: two
// phone photos of up to 16 megapixels decode side by side. One that needs
// more runs alone.
constexpr std::uint64_t kDecodeBytesPerWorker = std::uint64_t{96} << 20;

}  // namespace

TPipeline::TPipeline(const std::vector<std::string>& files, const TConversionRequest& request, int workers,
                     int cores)
    : files_(files),
      slotOf_(files.size(), nullptr),
      made_(files.size(), 0),
      slots_(static_cast<std::size_t>(workers) * kSlotsPerWorker + 1),
      request_(request),
      coreCount_(cores),
      decodeBudget_(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(workers)) * kDecodeBytesPerWorker) {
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
}

TPictureSlot* TPipeline::Await(int index, const std::function<bool()>& stopRequested) {
  const auto file = static_cast<std::size_t>(index);
  std::unique_lock lock(mutex_);
  if (workerCount_ == 0) {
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

// Takes the next file and makes it; false when there is none to take.
bool TPipeline::MakeNext(TWorkBuffers& buffers) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return stopping_ || next_ == files_.size() || !freeSlots_.empty(); });
  if (stopping_ || next_ == files_.size()) return false;
  const std::size_t index = next_++;
  TPictureSlot& slot = *freeSlots_.back();
  freeSlots_.pop_back();
  slotOf_[index] = &slot;
  ++busy_;
  lock.unlock();

  LoadPicture(slot, files_[index]);
  if (slot.state == TPictureState::psLoaded) {
    const std::uint64_t bytes = slot.reader->DecodeBufferBytes();
    ReserveDecodeMemory(bytes);
    MakePicture(slot, buffers, request_, [this] { return ResizeThreads(); });
    ReleaseDecodeMemory(bytes);
  }

  lock.lock();
  --busy_;
  made_[index] = 1;
  lock.unlock();
  done_.notify_all();
  return true;
}

// Waits until the decoding buffers in use leave room for bytes more, or
// none are in use: a big one alone is always let through.
void TPipeline::ReserveDecodeMemory(std::uint64_t bytes) {
  if (bytes == 0) return;
  std::unique_lock lock(mutex_);
  budget_.wait(lock, [&] { return decodeBytes_ == 0 || decodeBytes_ + bytes <= decodeBudget_; });
  decodeBytes_ += bytes;
}

void TPipeline::ReleaseDecodeMemory(std::uint64_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    decodeBytes_ -= bytes;
  }
  budget_.notify_all();
}

// Threads for a resize: one, unless no file is left to start and workers
// stand idle; then the pictures still being made share them.
int TPipeline::ResizeThreads() {
  std::lock_guard lock(mutex_);
  if (next_ < files_.size() || busy_ == 0) return 1;
  return 1 + (std::max(coreCount_, workerCount_) - busy_) / busy_;
}

}  // namespace quorvel
