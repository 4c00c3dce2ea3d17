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

// The reason a file that is no regular file (a named pipe, a socket, a
// device) is not read.
inline constexpr const char* kNotARegularFileText = "not a regular file";

// Reads the whole file into memory. Only regular files are read (after
// following links): anything else is refused before a byte is read, so that
// a named pipe cannot hang the caller nor a device feed it for ever. Throws
// EFOpenError (cannot open, a folder, or kNotARegularFileText), EReadError
// (a read failed, with the system's reason), EStreamError (no memory for
// it).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// The same into data, whose memory is reused when the file fits; data is
// left empty when it fails.
void ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data);

// Writes bytes as the file at path, replacing one that is there. The bytes go
// to a new file beside it that is renamed over path only when complete, so a
// failure never leaves a truncated or half-replaced picture; where the file
// system allows, that file has no name until it is complete, so that not even
// a killed process leaves a piece of it behind. An existing file without any
// write permission bit is refused even where the process could write it
// (root). Throws EFCreateError (cannot create or replace), EWriteError (a
// write failed, with the system's reason: "Stream-Schreibfehler (No space
// left on device)"; the temporary file is removed).
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
