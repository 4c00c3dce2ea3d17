#include "convert/parallel_run_internal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "convert/picture_job.h"
#include "imageio/jpeg_writer.h"

namespace quorvel {

namespace {

// How often the calling thread lets the host process events while it waits.
constexpr std::chrono::milliseconds kEventInterval{25};

// Whether two readings of the settings make the same picture. The quality
// is not among them: it changes only the encoding.
bool SamePicture(const TConversionSettings& a, const TConversionSettings& b) {
  return a.RelativePercent == b.RelativePercent && a.TargetWidth == b.TargetWidth &&
         a.TargetHeight == b.TargetHeight && a.SizeThreshold == b.SizeThreshold;
}

// What a worker made of one file, for the calling thread to take at the
// file's turn. Written by the worker alone until done is set under the lock,
// then read by the calling thread alone.
struct TFileResult {
  bool done = false;
  TPictureSlot* slot = nullptr;
  bool loaded = false;
  std::string skipReason;
  bool decoded = false;
  std::exception_ptr error;  // of decoding or shrinking
  // The picture is encoded with settingsUsed.Quality in slot->writer; an
  // encoding that failed is left to the file's turn.
  bool encoded = false;
  TConversionSettings settingsUsed;
};

// The workers and what they share. Files are taken in list order; a file
// needs a free slot, so at most slots.size() pictures are in flight: one per
// worker and one on the calling thread.
class TPipeline {
 public:
  TPipeline(const std::vector<std::string>& files, const TConversionSettings& firstSettings, int jobs,
            int cores, bool fast)
      : files_(files),
        results_(files.size()),
        slots_(static_cast<std::size_t>(jobs) + 1),
        latestSettings_(firstSettings),
        workerCount_(jobs),
        coreCount_(cores),
        fast_(fast) {
    for (TPictureSlot& slot : slots_) freeSlots_.push_back(&slot);
    workers_.reserve(static_cast<std::size_t>(jobs));
    for (int i = 0; i < jobs; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers; the calling thread makes what none takes
      }
    }
    std::lock_guard lock(mutex_);
    workerCount_ = static_cast<int>(workers_.size());
  }
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  // Stops the workers after the file each is making; nothing more is made.
  ~TPipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Waits until the file at index is made, letting the host process events
  // meanwhile. Without workers the calling thread makes it itself.
  TFileResult& Await(int index, TConversionHost& host) {
    std::unique_lock lock(mutex_);
    if (workerCount_ == 0) {
      lock.unlock();
      MakeNext(callerScratch_);
      lock.lock();
    }
    TFileResult& result = results_[static_cast<std::size_t>(index)];
    while (!done_.wait_for(lock, kEventInterval, [&] { return result.done; })) {
      lock.unlock();
      host.ProcessEventsWhileWaiting();
      lock.lock();
    }
    return result;
  }

  // The settings read at a file's turn are where the next files start.
  void Publish(const TConversionSettings& settings) {
    std::lock_guard lock(mutex_);
    latestSettings_ = settings;
  }

  // The file's slot goes back to the workers.
  void Release(TFileResult& result) {
    if (result.slot == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      freeSlots_.push_back(result.slot);
      result.slot = nullptr;
    }
    wake_.notify_all();
  }

 private:
  void Work() {
    Bitmap scratch;  // the worker's own, reused from file to file
    while (MakeNext(scratch)) {
    }
  }

  // Takes the next file and makes it; false when there is none to take.
  bool MakeNext(Bitmap& scratch) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return stopping_ || next_ == files_.size() || !freeSlots_.empty(); });
    if (stopping_ || next_ == files_.size()) return false;
    const std::size_t index = next_++;
    TFileResult& result = results_[index];
    result.slot = freeSlots_.back();
    freeSlots_.pop_back();
    result.settingsUsed = latestSettings_;
    ++busy_;
    lock.unlock();

    Make(files_[index], result, scratch);

    lock.lock();
    --busy_;
    result.done = true;
    lock.unlock();
    done_.notify_all();
    return true;
  }

  void Make(const std::string& path, TFileResult& result, Bitmap& scratch) {
    TPictureSlot& slot = *result.slot;
    result.loaded = LoadPicture(slot, scratch, path, result.skipReason);
    if (!result.loaded || slot.kind == TSourceKind::skNone) return;
    try {
      MakePicture(slot, scratch, result.settingsUsed, fast_, [this] { return ResizeThreads(); },
                  &result.decoded);
    } catch (...) {
      result.error = std::current_exception();
      return;
    }
    try {
      EncodePicture(slot.writer, slot.picture, result.settingsUsed.Quality);
      result.encoded = true;
    } catch (...) {
      // Met again at the file's turn, where the sequential run meets it.
    }
  }

  // Threads for a resize: one, unless no file is left to start and workers
  // stand idle; then the pictures still being made share them.
  int ResizeThreads() {
    std::lock_guard lock(mutex_);
    if (next_ < files_.size() || busy_ == 0) return 1;
    return 1 + (std::max(coreCount_, workerCount_) - busy_) / busy_;
  }

  const std::vector<std::string>& files_;
  std::vector<TFileResult> results_;
  std::vector<TPictureSlot> slots_;
  Bitmap callerScratch_;  // when no worker could be started

  std::mutex mutex_;
  std::condition_variable wake_;  // for workers: a slot is free, or stop
  std::condition_variable done_;  // for the calling thread: a file is made
  std::vector<TPictureSlot*> freeSlots_;
  std::size_t next_ = 0;          // the first file no worker has taken
  int busy_ = 0;                  // workers making a file
  TConversionSettings latestSettings_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  int workerCount_;  // the workers that did start
  int coreCount_;    // threads the last pictures' resize may share
  const bool fast_;
};

[[noreturn]] void Fail(TConversionHost& host, int index, const std::string& path) {
  try {
    throw;
  } catch (const std::exception& error) {
    host.ReportFailure(index, path, error.what());
    throw;
  }
}

}  // namespace

void ConvertInParallel(TConversionHost& host, const std::vector<std::string>& files,
                       const std::string& outputFolder, const TConversionSettings& firstSettings,
                       int jobs, int cores, bool fast) {
  TPipeline pipeline(files, firstSettings, jobs, cores, fast);
  Bitmap scratch;  // for a picture made again on this thread
  const int count = static_cast<int>(files.size());
  for (int index = 0; index < count; ++index) {
    const std::string& path = files[static_cast<std::size_t>(index)];
    const std::string fileName = FileNameOf(path);
    host.ReportFile(index, fileName);
    TFileResult& result = pipeline.Await(index, host);
    const TSourceKind kind = result.slot->kind;
    if (kind == TSourceKind::skNone || !result.loaded) {
      if (!result.loaded) host.ReportSkipped(index, path, result.skipReason);
      pipeline.Release(result);
      continue;
    }
    if (kind == TSourceKind::skJpeg) host.ProcessPendingMessages();
    // The sequential run reads no settings for a picture it cannot decode;
    // with fast decoding it reads them first.
    if (result.error && !result.decoded && !fast) {
      try {
        std::rethrow_exception(result.error);
      } catch (...) {
        Fail(host, index, path);
      }
    }
    const TConversionSettings settings = host.ReadSettings();
    pipeline.Publish(settings);
    TPictureSlot& slot = *result.slot;
    try {
      if (!SamePicture(settings, result.settingsUsed)) {
        // Made ahead with other values: made again with these. A bitmap
        // file is read again, as its pixels were the worker's.
        std::string reason;
        if (kind == TSourceKind::skBitmap && !LoadPicture(slot, scratch, path, reason)) {
          // Gone or changed since: skipped, as the sequential run would.
          host.ReportSkipped(index, path, reason);
          pipeline.Release(result);
          continue;
        }
        MakePicture(slot, scratch, settings, fast, [] { return 1; });
        WritePicture(slot.writer, slot.picture, settings.Quality, outputFolder + fileName);
      } else if (result.error) {
        std::rethrow_exception(result.error);
      } else if (!result.encoded || settings.Quality != result.settingsUsed.Quality) {
        WritePicture(slot.writer, slot.picture, settings.Quality, outputFolder + fileName);
      } else {
        slot.writer.WriteJpegFile(outputFolder + fileName);  // the bytes encoded ahead
      }
    } catch (...) {
      Fail(host, index, path);
    }
    if (kind == TSourceKind::skJpeg) host.ProcessPendingMessages();
    pipeline.Release(result);
  }
}

}  // namespace quorvel
