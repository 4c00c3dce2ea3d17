#pragma once
// The steps of WriteFileReplacing that its tests take apart: the hidden
// file used where the file system has no unnamed files, and the moment just
// before the complete file takes the destination's place. Nothing outside
// src/core includes this but the tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/file_time.h"

namespace quorvel::internal {

struct TReplaceSteps {
  // Off, the file is the hidden one beside the destination from the start,
  // as on a file system without unnamed files.
  bool unnamedFiles = true;
  // Runs once the file is complete, with interrupts held, before it is
  // named and put in place.
  std::function<void()> beforePlacing;
};

// WriteFileReplacing (file_io.h) taken step by step.
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                        const std::optional<TFileTime>& modified, const TReplaceSteps& steps);

}  // namespace quorvel::internal
