#pragma once
// The locale the user wants messages in.

#include <string>

namespace quorvel {

// Its name, as the C library names locales ("de_DE.UTF-8"). The first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty, as the C library
// chooses the locale of messages (but whether or not that locale is
// installed: the catalogue is the program's own). On Windows, where those
// are rarely set, the user's interface language ("de" for German) when none
// is; "" when nothing says.
std::string UserMessagesLocale();

}  // namespace quorvel
