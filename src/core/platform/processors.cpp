#include "core/platform/processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorvel {

int UsableProcessorCount() {
#if defined(__linux__)
  // std::thread::hardware_concurrency counts the machine's processors, also
  // those the process is not allowed on, which would start more workers
  // than can run.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace quorvel
