/*
 * Converts text in two calls, one to measure and one to fill; SystemPath uses the same pattern to
 * make long paths absolute.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/platform/wide_path_windows.h"

namespace quorvel::platform {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar fails on a length of 0.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // With -1 the length counts the closing NUL: "abc" gives 4, an empty text 1 and a failure 0.
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Wide(path);
  // CreateDirectoryW's limit is 12 below MAX_PATH: room for an 8.3 name.
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  // Without a buffer the result counts the NUL; the filling call returns the length without it.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // A length of needed or more means the full path grew between the calls, as after a change of
  // the current folder; the path then goes on without a prefix.
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // Dropping the first two characters turns \\server\share\a into \\?\UNC\server\share\a.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

}  // namespace quorvel::platform
