#pragma once
// A window's run on one processor, as on a machine with a single core. The
// run takes its jobs from the processors the thread that starts it may use
// (the window's thread), so that it makes one picture after another and
// takes as long as one core needs, however many this machine has: what a
// test sees during the run does not depend on the machine.

#include <gtest/gtest.h>
#include <sched.h>

namespace quorvel::ui {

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

}  // namespace quorvel::ui
