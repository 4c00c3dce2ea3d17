#include "core/platform/stored_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/errors.h"
#include "core/file_io.h"

namespace quorvel {

std::vector<TStoredGroup> ReadStoredGroups(const TSettingsLocation& location, std::string_view parent) {
  // The window has not yet been closed once: nothing is stored.
  struct stat status{};
  if (::stat(location.path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  const std::vector<std::uint8_t> data = ReadWholeFile(location.path);
  return StoredGroupsInIniText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), parent);
}

}  // namespace quorvel
