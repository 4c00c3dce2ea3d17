#pragma once
// The workers that make pictures ahead of their turn; only conversion.cpp
// uses them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_job.h"

namespace quorvel {

// Worker threads take the files in list order and make each (load, decode,
// shrink, encode) in a slot as the run's request asks. A file needs a free
// slot, so at most 4 x workers + 1 files are in flight; a made file holds
// only its compressed picture. Decoding buffers beyond a few rows are kept
// within a budget of 96 MiB per worker. Without workers (workers 0, or none
// could be started) the calling thread makes each file when it awaits it:
// the plain sequential run.
class TPipeline {
 public:
  // workers: the worker threads to start (0: none). cores (at least
  // workers) is how many threads the last pictures' resize may share.
  TPipeline(const std::vector<std::string>& files, const TConversionRequest& request, int workers, int cores);
  // Stops the workers after the file each is making; nothing more is made.
  ~TPipeline();
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  // Waits until the file at index (the next in list order) is made and
  // hands its slot over until Release. While it waits for a worker it asks
  // stopRequested every few tens of milliseconds, and gives nullptr as soon
  // as that says yes.
  TPictureSlot* Await(int index, const std::function<bool()>& stopRequested);
  // The file's slot goes back to the workers.
  void Release(int index);

 private:
  void Work();
  bool MakeNext(TWorkBuffers& buffers);
  int ResizeThreads();
  void ReserveDecodeMemory(std::uint64_t bytes);
  void ReleaseDecodeMemory(std::uint64_t bytes);

  const std::vector<std::string>& files_;
  std::vector<TPictureSlot*> slotOf_;  // per file: its slot while it is in flight
  std::vector<char> made_;             // per file: made, waiting for its turn
  std::vector<TPictureSlot> slots_;
  TWorkBuffers callerBuffers_;

  std::mutex mutex_;
  std::condition_variable wake_;  // for workers: a slot is free, or stop
  std::condition_variable done_;  // for the calling thread: a file is made
  std::condition_variable budget_;  // for workers: decoding memory is free
  std::vector<TPictureSlot*> freeSlots_;
  std::size_t next_ = 0;          // the first file no worker has taken
  int busy_ = 0;                  // threads making a file
  const TConversionRequest request_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  int workerCount_ = 0;  // the workers that did start
  int coreCount_;
  const std::uint64_t decodeBudget_;  // bytes of decoding buffers in use at most
  std::uint64_t decodeBytes_ = 0;     // in use now
};

}  // namespace quorvel
