#pragma once
// exiftool, the tests' independent reader of metadata: every tag of a file
// as exiftool reads it. Tests that need it skip without it, or fail where
// every test must run (support/required.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "support/required.h"

namespace quorvel::test {

inline bool HaveExifTool() {
  static const bool have = std::system("exiftool -ver >/dev/null 2>&1") == 0;
  return have;
}

// "GROUP:TAG" (exiftool's family 1 groups: IFD0, ExifIFD, GPS, IFD1, XMP-dc,
// IPTC, ...) to the value, numbers as numbers; empty when exiftool cannot
// read the file. path must not hold a single quote.
inline std::map<std::string, std::string> ExifToolTags(const std::string& path) {
  std::map<std::string, std::string> tags;
  const std::string command = "exiftool -args -a -G1 -n -- '" + path + "' 2>/dev/null";
  const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return tags;
  std::string line;
  for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (line.size() > 1 && line[0] == '-' && equals != std::string::npos) {
      tags.emplace(line.substr(1, equals - 1), line.substr(equals + 1));
    }
    line.clear();
  }
  return tags;
}

}  // namespace quorvel::test

// In a test body: skips (or fails, where every test must run) without exiftool.
#define QUORVEL_REQUIRE_EXIFTOOL()                                                                \
  do {                                                                                            \
    if (!::quorvel::test::HaveExifTool()) {                                                       \
      QUORVEL_SKIP_UNLESS_REQUIRED("exiftool is not installed (Debian package libimage-exiftool-perl)"); \
    }                                                                                             \
  } while (false)
