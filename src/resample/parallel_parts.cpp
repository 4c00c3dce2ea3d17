/*
 * Runs numbered parts of a job on new threads and the calling one, waits for them all, then
 * reports the first failure caught.
 */
#include "resample/parallel_parts.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {

void RunParts(int parts, const std::function<void(int)>& work) {
  std::mutex lock;
  std::exception_ptr failure;
  // An exception leaving a thread's function would end the program, so each part's is caught here,
  // under the lock because parts may fail together.
  const auto guarded = [&](int part) {
    try {
      work(part);
    } catch (...) {
      const std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  // Reserved up front: once a thread runs, nothing here may throw before the
  // threads are joined.
  threads.reserve(static_cast<std::size_t>(parts));
  leftOver.reserve(static_cast<std::size_t>(parts));
  for (int part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(guarded, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  guarded(0);
  for (int part : leftOver) guarded(part);
  for (std::thread& thread : threads) thread.join();
  // Read without the lock, as every thread has been joined.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvel
