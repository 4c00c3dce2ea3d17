/*
 * Puts the settings path together from the program's name and, outside Windows, the environment;
 * no key, folder or file is created or checked.
 */
#include "core/platform/settings_location.h"

#include <cstdlib>

namespace quorvel {

namespace {

#if !defined(_WIN32)
std::string ConfigurationFolder() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value is passed over.
  if (configHome != nullptr && configHome[0] == '/') return configHome;
  const char* home = std::getenv("HOME");
  // Without HOME the path starts at the root: "/.config".
  return std::string(home != nullptr ? home : "") + "/.config";
}
#endif

}  // namespace

TSettingsLocation ProgramSettingsLocation(const std::string& programName) {
#if defined(_WIN32)
  return {true, "HKEY_CURRENT_USER\\Software\\" + programName};
#else
  return {false, ConfigurationFolder() + "/Software/" + programName + ".ini"};
#endif
}

}  // namespace quorvel
