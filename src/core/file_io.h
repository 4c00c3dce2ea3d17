#pragma once
// Whole-file reading and loss-free writing: how picture files are read and
// outputs are written.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// The text of EStreamError when a memory buffer cannot grow.
inline constexpr const char* kStreamOutOfMemoryText =
    "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich";

// Reads the whole file into memory. Throws EFOpenError (cannot open, or a
// folder), EReadError (a read failed), EStreamError (no memory for it).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// The same into data, whose memory is reused when the file fits; data is
// left empty when it fails.
void ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data);

// Writes bytes as the file at path, replacing one that is there. The bytes go
// to a new file beside it that is renamed over path only when complete, so a
// failure never leaves a truncated or half-replaced picture. An existing file
// without any write permission bit is refused even where the process could
// write it (root). Throws EFCreateError (cannot create or replace),
// EWriteError (a write failed; the temporary file is removed).
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
