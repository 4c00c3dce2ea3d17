#include "core/platform/processors.h"

#include <gtest/gtest.h>

#include "support/one_processor.h"

namespace quorvel {
namespace {

// A process held to fewer processors than the machine has (taskset, a
// container's cpuset, start /affinity on Windows) starts no more workers
// than it may run; let go, it counts them all again.
TEST(UsableProcessors, AreThoseTheProcessIsHeldTo) {
  const int before = UsableProcessorCount();
  {
    const test::TOneProcessor one;
    EXPECT_EQ(UsableProcessorCount(), 1);
  }
  EXPECT_EQ(UsableProcessorCount(), before);
}

}  // namespace
}  // namespace quorvel
