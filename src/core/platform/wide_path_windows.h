#pragma once
// UTF-8 text to and from Windows' UTF-16, and paths as the wide calls take
// them. Internal to the platform layer on Windows.

#include <string>

namespace quorvel::platform {

std::wstring Wide(const std::string& utf8);
// Ends at the first NUL.
std::string Narrow(const wchar_t* wide);

// path for the wide file calls. A path longer than the classic limit of 260
// characters (MAX_PATH), which those calls refuse unless the system is set up
// otherwise, is made absolute and given the extended-length prefix \\?\ that
// lifts the limit to 32,767: with it the system takes the path as it stands,
// so '/' is turned into '\' and "." and ".." are resolved first.
std::wstring SystemPath(const std::string& path);

}  // namespace quorvel::platform
