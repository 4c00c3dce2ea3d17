#include "resample/parallel_parts.h"

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {

void RunParts(int parts, const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  // Reserved up front: once a thread runs, nothing here may throw.
  threads.reserve(static_cast<std::size_t>(parts));
  leftOver.reserve(static_cast<std::size_t>(parts));
  for (int part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(work, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  work(0);
  for (int part : leftOver) work(part);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace quorvel
