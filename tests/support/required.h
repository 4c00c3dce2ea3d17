#pragma once
// A test that this machine cannot run (an instruction set, a system file it
// lacks) is skipped, except where QUORVEL_REQUIRE_ALL_TESTS is set, as CI
// sets it: there it fails, so that no promise goes untested unnoticed.

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel::test {

inline bool AllTestsRequired() {
  const char* required = std::getenv("QUORVEL_REQUIRE_ALL_TESTS");
  return required != nullptr && *required != '\0';
}

}  // namespace quorvel::test

// Ends the test: skipped for reason, or failed when all tests are required.
#define QUORVEL_SKIP_UNLESS_REQUIRED(reason)                        \
  do {                                                              \
    if (::quorvel::test::AllTestsRequired()) GTEST_FAIL() << reason; \
    GTEST_SKIP() << reason;                                          \
  } while (false)
