#include "core/platform/user_locale.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quorvel {

std::string UserMessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
#if defined(_WIN32)
  // Only the language matters here; its sub-language (Austria, Switzerland)
  // does not.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? "de" : "en";
#else
  return "";
#endif
}

}  // namespace quorvel
