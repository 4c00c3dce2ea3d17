#pragma once
// A run on one processor, as on a machine with a single core. The run takes
// its jobs from the processors it may use (UsableProcessorCount: on Linux
// the starting thread's, on Windows the process's), so that it makes one
// picture after another and takes as long as one core needs, however many
// this machine has: what a test sees during a window's run does not depend
// on the machine.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace quorvel::test {

#if defined(_WIN32)
// While one lives, the process and the threads it starts run on the first
// processor it may use.
class TOneProcessor {
 public:
  TOneProcessor() {
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &allowed_, &system) && allowed_ != 0) {
      pinned_ = SetProcessAffinityMask(GetCurrentProcess(), allowed_ & (~allowed_ + 1)) != 0;
    }
    EXPECT_TRUE(pinned_) << "the process could not be held to one processor";
  }
  ~TOneProcessor() {
    if (pinned_) SetProcessAffinityMask(GetCurrentProcess(), allowed_);
  }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;

 private:
  DWORD_PTR allowed_ = 0;
  bool pinned_ = false;
};
#else
// While one lives, the calling thread and the threads it starts run on the
// first processor it may use.
class TOneProcessor {
 public:
  TOneProcessor() {
    CPU_ZERO(&allowed_);
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
      if (!CPU_ISSET(processor, &allowed_)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor, &one);
      pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
      break;
    }
    EXPECT_TRUE(pinned_) << "the thread could not be held to one processor";
  }
  ~TOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof allowed_, &allowed_);
  }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;

 private:
  cpu_set_t allowed_;
  bool pinned_ = false;
};
#endif

}  // namespace quorvel::test
