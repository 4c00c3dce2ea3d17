// libFuzzer target: the list of files --files-from reads. The first byte
// chooses NUL-ended names or lines; the rest is the list. Every name must
// come out not empty, and, once placed below the folder, begin with the
// folder and its separator and hold no "." or ".." folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/listed_files.h"
#include "core/paths.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool nulSeparated = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> names = NamesInList(text, nulSeparated);
  for (const std::string& name : names) {
    if (name.empty() || name.find(nulSeparated ? '\0' : '\n') != std::string::npos) __builtin_trap();
  }
  const std::string folder = "Photos";
  if (!PlaceBelow(folder, names).empty()) return 0;
  const std::string start = WithTrailingSeparator(folder);
  for (const std::string& name : names) {
    if (!name.starts_with(start) || name.size() == start.size()) __builtin_trap();
    const std::string rest = kPathSeparator + name.substr(start.size()) + kPathSeparator;
    for (const char* climb : {"/./", "/../"}) {
      std::string part = climb;
      for (char& c : part) c = c == '/' ? kPathSeparator : c;
      if (rest.find(part) != std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
