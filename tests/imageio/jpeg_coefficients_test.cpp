#include "imageio/jpeg_coefficients_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace quorvel::jpeg_coefficients {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The store is the process's: each test sets its limit and puts the one
// before back.
class CoefficientStore : public testing::Test {
 protected:
  void SetUp() override { before_ = KeepBytes(kMiB << 10); }
  void TearDown() override { KeepBytes(before_); }

  // Marks a block's first and last byte, so that a block handed out again
  // shows whether it is that memory (new pages come zeroed).
  static void Mark(const TBlock& block, unsigned char mark) {
    auto* bytes = static_cast<unsigned char*>(block.Data());
    bytes[0] = mark;
    bytes[block.Bytes() - 1] = mark;
  }
  static unsigned char MarkOf(const TBlock& block) {
    const auto* bytes = static_cast<const unsigned char*>(block.Data());
    return bytes[0] == bytes[block.Bytes() - 1] ? bytes[0] : 0xFF;
  }

 private:
  std::uint64_t before_ = 0;
};

// The next decode of the same size finds the buffer of the last one, its
// pages already in place; with nothing allowed, nothing is kept.
TEST_F(CoefficientStore, AFreedBufferServesTheNextDecodeWithinTheLimit) {
  {
    const TBlock first = TBlock::Take(40 * kMiB);
    ASSERT_TRUE(first);
    EXPECT_GE(first.Bytes(), 40 * kMiB);
    Mark(first, 'A');
  }
  {
    const TBlock second = TBlock::Take(40 * kMiB);
    ASSERT_TRUE(second);
    EXPECT_EQ(MarkOf(second), 'A');
  }
  KeepBytes(0);
  {
    const TBlock first = TBlock::Take(40 * kMiB);
    Mark(first, 'B');
  }
  const TBlock second = TBlock::Take(40 * kMiB);
  EXPECT_EQ(MarkOf(second), 0) << "a buffer was kept with no memory allowed";
}

// Memory kept never passes what the decodes have needed at once: after a
// 40 MiB decode and then a 60 MiB one, the 40 MiB buffer is gone, and two
// 40 MiB decodes at once get the 60 MiB buffer and new memory.
TEST_F(CoefficientStore, KeptMemoryStaysWithinWhatTheDecodesNeededAtOnce) {
  {
    const TBlock small = TBlock::Take(40 * kMiB);
    Mark(small, 'A');
  }
  {
    const TBlock large = TBlock::Take(60 * kMiB);
    EXPECT_EQ(MarkOf(large), 0);
    Mark(large, 'B');
  }
  const TBlock one = TBlock::Take(40 * kMiB);
  const TBlock other = TBlock::Take(40 * kMiB);
  EXPECT_EQ(MarkOf(one), 'B');
  EXPECT_EQ(MarkOf(other), 0) << "the 40 MiB buffer was kept beside the 60 MiB one";
}

// A kept buffer serves a smaller decode whole, its pages in place; once the
// buffers in use would hold more than the memory allowed (100 MiB: 60 MiB
// for a 40 MiB decode, and a new 50 MiB one), its pages beyond the 40 MiB
// asked for go back to the system (they read as zero on Linux), not those
// its decode uses.
TEST_F(CoefficientStore, PagesBeyondWhatADecodeAskedForGoWhenTheMemoryAllowedIsFull) {
  KeepBytes(100 * kMiB);
  {
    const TBlock large = TBlock::Take(60 * kMiB);
    ASSERT_TRUE(large);
    std::memset(large.Data(), 'A', large.Bytes());
  }
  const TBlock small = TBlock::Take(40 * kMiB);
  ASSERT_TRUE(small);
  const auto* bytes = static_cast<const unsigned char*>(small.Data());
  ASSERT_EQ(small.Bytes(), 60 * kMiB) << "the kept buffer did not serve the smaller decode";
  EXPECT_EQ(bytes[60 * kMiB - 1], 'A');
  const TBlock other = TBlock::Take(50 * kMiB);
  ASSERT_TRUE(other);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[40 * kMiB - 1], 'A');
#if defined(__linux__)
  EXPECT_EQ(bytes[40 * kMiB + 4096], 0) << "the pages beyond the 40 MiB asked for were kept";
  EXPECT_EQ(bytes[60 * kMiB - 1], 0);
#endif
}

}  // namespace
}  // namespace quorvel::jpeg_coefficients
