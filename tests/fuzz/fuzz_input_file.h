#pragma once
// The fuzz targets hand each input to the readers through a real file, the
// way the program meets pictures. One file per process, in memory-backed
// /dev/shm where there is one.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace quorvel::fuzzing {

inline const std::string& InputPath(const char* name) {
  static const std::string path = [name] {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path();
    return (folder / (std::string("quorvel-fuzz-") + name + "-" + std::to_string(getpid()))).string();
  }();
  return path;
}

inline bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Pictures this large are legal and only slow: the targets skip them so that
// a minute of fuzzing goes into parsing. Larger ones still run, since the
// readers must refuse them cheaply.
inline bool SlowButLegal(std::int64_t width, std::int64_t height) {
  const std::int64_t pixels = (width < 0 ? -width : width) * (height < 0 ? -height : height);
  return pixels > (std::int64_t{1} << 16) && pixels <= (std::int64_t{1} << 28);
}

}  // namespace quorvel::fuzzing
