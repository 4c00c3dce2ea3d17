#pragma once
// The groups the desktop program keeps in its settings store (its
// presets), read without Qt: from the registry on Windows, from its INI
// file elsewhere (core/settings_file.h).

#include <string_view>
#include <vector>

#include "core/platform/settings_location.h"
#include "core/settings_file.h"

namespace quorvel {

// The groups right below the top-level group parent of the store at
// location, each with its own values, as the window's QSettings reads
// them: a registry text (REG_SZ, REG_EXPAND_SZ) or an INI file's text is a
// text, a list of texts (REG_MULTI_SZ, "a, b") its texts joined by
// commas, any other type no text. A store or group that does not exist
// has no groups. Throws quorvel::Exception, naming the store, when it
// exists but cannot be read.
std::vector<TStoredGroup> ReadStoredGroups(const TSettingsLocation& location, std::string_view parent);

}  // namespace quorvel
