#pragma once
// A full disk, played by a file-size limit: writes past it fail part-way
// with EFBIG, as they would with ENOSPC, without filling a disk.

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include "core/errors.h"

namespace quorvel::test {

// Runs write with files limited to bytes and gives the text of the
// EWriteError it throws, or "" when it throws none.
inline std::string WriteErrorWithFileSizeLimit(rlim_t bytes, const std::function<void()>& write) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return "getrlimit failed";
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  std::string message;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) message = "setrlimit failed";
  try {
    if (message.empty()) write();
  } catch (const EWriteError& error) {
    message = error.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  return message;
}

}  // namespace quorvel::test
