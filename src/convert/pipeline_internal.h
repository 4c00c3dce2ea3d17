#pragma once
// The workers that make pictures ahead of their turn; only conversion.cpp
// uses them.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_job.h"

namespace quorvel {

// Worker threads take the files in list order and make each (load, decode,
// shrink, encode) in a slot with the settings last published. A file needs a
// free slot, so at most jobs + 1 pictures are in flight: one per worker and
// the one whose turn it is. Without workers (jobs 0, or none could be
// started) the calling thread makes each file when it awaits it: the plain
// sequential run.
class TPipeline {
 public:
  // cores (at least jobs) is how many threads the last pictures' resize may
  // share.
  TPipeline(const std::vector<std::string>& files, const TConversionSettings& firstSettings,
            int jobs, int cores, const TMakeOptions& options);
  // Stops the workers after the file each is making; nothing more is made.
  ~TPipeline();
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  // Waits until the file at index (the next in list order) is made, letting
  // the host process events meanwhile, and hands its slot over until
  // Release.
  TPictureSlot& Await(int index, TConversionHost& host);
  // The settings read at a file's turn are where the next files start.
  void Publish(const TConversionSettings& settings);
  // The file's slot goes back to the workers.
  void Release(int index);
  // For a picture made again on the calling thread.
  TWorkBuffers& CallerBuffers() { return callerBuffers_; }
  const TMakeOptions& Options() const { return options_; }

 private:
  void Work();
  bool MakeNext(TWorkBuffers& buffers);
  int ResizeThreads();

  const std::vector<std::string>& files_;
  std::vector<TPictureSlot*> slotOf_;  // per file: its slot while it is in flight
  std::vector<char> made_;             // per file: made, waiting for its turn
  std::vector<TPictureSlot> slots_;
  TWorkBuffers callerBuffers_;

  std::mutex mutex_;
  std::condition_variable wake_;  // for workers: a slot is free, or stop
  std::condition_variable done_;  // for the calling thread: a file is made
  std::vector<TPictureSlot*> freeSlots_;
  std::size_t next_ = 0;          // the first file no worker has taken
  int busy_ = 0;                  // threads making a file
  TConversionSettings latestSettings_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  int workerCount_ = 0;  // the workers that did start
  int coreCount_;
  const TMakeOptions options_;
};

}  // namespace quorvel
