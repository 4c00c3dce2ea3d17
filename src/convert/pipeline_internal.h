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
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_job.h"

namespace quorvel {

// The decoding buffers all workers together may hold at once. A buffer
// larger than that runs alone.
std::uint64_t DecodeBudgetBytes(int workers);

// Worker threads load the files in list order, each into a slot, and make
// them (decode, shrink, encode) as the run's request asks, the files that
// need the most decoding memory first (see MakeNext). A file needs a free
// slot, so at most 8 x workers + 1 files are in flight; a made file holds
// only its compressed picture. Decoding buffers beyond a few rows share one
// budget for all workers (DecodeBudgetBytes): a file whose buffers do not
// fit waits, loaded, in its slot while the workers make others. Without
// workers (workers 0, or none could be started) the calling thread makes
// files when it awaits one: the plain sequential run.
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
  void Make(std::size_t index, TWorkBuffers& buffers, std::uint64_t bytes);
  bool FitsDecodeBudget(std::uint64_t bytes) const;
  int ResizeThreads();

  const std::vector<std::string>& files_;
  std::vector<TPictureSlot*> slotOf_;  // per file: its slot while it is in flight
  std::vector<char> made_;             // per file: made, waiting for its turn
  std::vector<TPictureSlot> slots_;
  TWorkBuffers callerBuffers_;

  std::mutex mutex_;
  // For workers: a slot or decoding memory is free, or stop.
  std::condition_variable wake_;
  std::condition_variable done_;  // for the calling thread: a file is made
  std::vector<TPictureSlot*> freeSlots_;
  std::size_t next_ = 0;          // the first file no worker has taken
  // Files loaded in their slots and not yet being made, in list order, each
  // with the decoding memory it needs.
  std::vector<std::pair<std::size_t, std::uint64_t>> loaded_;
  int busy_ = 0;                  // threads making a file
  const TConversionRequest request_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  int workerCount_ = 0;  // the workers that did start
  int coreCount_;
  const std::uint64_t decodeBudget_;  // bytes of decoding buffers in use at once, at most
  std::uint64_t decodeBytes_ = 0;     // in use now
  const std::uint64_t keptCoefficientsBefore_;  // the JPEG readers' limit before the run
};

}  // namespace quorvel
