#pragma once
// Where the desktop program keeps its settings: the registry of the current
// user on Windows, an INI file in the user's configuration folder elsewhere.

#include <string>

namespace quorvel {

// The desktop program's file name without its extension: quorvel-batch
// reads that program's store (its presets).
inline constexpr char kDesktopProgramName[] = "quorvel";

struct TSettingsLocation {
  bool registry = false;  // true: path is a registry key; false: an INI file
  std::string path;
};

// For the program file named programName (without folder or extension):
// "HKEY_CURRENT_USER\Software\<programName>" on Windows, and
// "<configuration folder>/Software/<programName>.ini" elsewhere, where the
// configuration folder is $XDG_CONFIG_HOME when it is an absolute path and
// ~/.config otherwise.
TSettingsLocation ProgramSettingsLocation(const std::string& programName);

}  // namespace quorvel
