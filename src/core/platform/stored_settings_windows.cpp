/*
 * Reads the groups below one registry key of the current user. ReadStoredGroups enumerates the
 * subkeys, ValuesOf collects the values of each, and ValueOf turns the raw data into text
 * according to its type. Subkeys deeper than one level are not visited. A missing parent key gives
 * an empty result, while other failures end in the exception that Unreadable throws.
 */
#include "core/platform/stored_settings.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/platform/wide_path_windows.h"

namespace quorvel {
namespace {

// A registry key open for reading, closed on every way out.
class TOpenKey {
 public:
  // Opens path below root; Opened() says whether it exists and could be opened.
  TOpenKey(HKEY root, const std::wstring& path) {
    status_ = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key_);
  }
  ~TOpenKey() {
    // key_ holds an open handle only when the constructor's call succeeded.
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  TOpenKey(const TOpenKey&) = delete;
  TOpenKey& operator=(const TOpenKey&) = delete;
  LSTATUS Status() const { return status_; }
  HKEY Key() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_;
};

[[noreturn]] void Unreadable(const TSettingsLocation& location, LSTATUS status) {
  throw Exception("The settings in " + location.path + " cannot be read (error " + std::to_string(status) + ")");
}

// The texts of a REG_MULTI_SZ value: each ends with a NUL, the last with two.
std::vector<std::string> TextsOf(const wchar_t* data, std::size_t units) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < units; ++i) {
    if (data[i] != L'\0') continue;
    // An empty text marks the end of the list: for "a", NUL, "b", NUL, NUL the loop stops at index
    // 4, where start is also 4.
    if (i == start) break;
    texts.push_back(platform::Narrow(std::wstring(data + start, i - start).c_str()));
    start = i + 1;
  }
  return texts;
}

TStoredValue ValueOf(const wchar_t* name, DWORD type, const std::vector<wchar_t>& data, DWORD bytes) {
  // The text starts out as nullopt and stays so for types other than the three handled below, so a
  // number keeps its name but has no text.
  TStoredValue value{platform::Narrow(name), std::nullopt};
  const std::size_t units = bytes / sizeof(wchar_t);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Stored with its NUL, or not: the text ends at the first.
    value.text = StoredTextOf(platform::Narrow(std::wstring(data.data(), units).c_str()));
  } else if (type == REG_MULTI_SZ) {
    value.text = StoredTextOfList(TextsOf(data.data(), units));
  }
  return value;
}

std::vector<TStoredValue> ValuesOf(HKEY key, const TSettingsLocation& location) {
  DWORD count = 0, longestName = 0, longestData = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                                    &longestData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) Unreadable(location, status);
  std::vector<TStoredValue> values;
  // The length reported by the query leaves out the terminating NUL, hence the one extra unit.
  std::vector<wchar_t> name(longestName + 1);
  // longestData is in bytes. Two more units leave room for the NULs written after each read: 10
  // bytes give 5 + 2 units.
  std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 2);
  for (DWORD i = 0; i < count; ++i) {
    // RegEnumValueW overwrites both lengths with what it stored, so they must be set to the full
    // capacity again on each pass.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    // Withholds the two spare units from the call, so that the NULs below fit even after the
    // longest value.
    DWORD bytes = static_cast<DWORD>((data.size() - 2) * sizeof(wchar_t));
    status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                           &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) Unreadable(location, status);
    data[bytes / sizeof(wchar_t)] = L'\0';
    data[bytes / sizeof(wchar_t) + 1] = L'\0';
    values.push_back(ValueOf(name.data(), type, data, bytes));
  }
  std::sort(values.begin(), values.end(), [](const TStoredValue& a, const TStoredValue& b) { return a.name < b.name; });
  return values;
}

}  // namespace

std::vector<TStoredGroup> ReadStoredGroups(const TSettingsLocation& location, std::string_view parent) {
  constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";
  // The key is opened relative to HKEY_CURRENT_USER, so the root's name must not remain in the
  // path.
  const std::string path = location.path.starts_with(kRoot) ? location.path.substr(kRoot.size()) : location.path;
  const TOpenKey parentKey(HKEY_CURRENT_USER, platform::Wide(path + "\\" + std::string(parent)));
  if (parentKey.Status() == ERROR_FILE_NOT_FOUND) return {};
  if (parentKey.Status() != ERROR_SUCCESS) Unreadable(location, parentKey.Status());
  std::vector<TStoredGroup> groups;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];  // the longest name a key may have, and its NUL
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = RegEnumKeyExW(parentKey.Key(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) Unreadable(location, status);
    // Opened relative to the parent, and closed at the end of each pass.
    const TOpenKey child(parentKey.Key(), name);
    if (child.Status() != ERROR_SUCCESS) Unreadable(location, child.Status());
    groups.push_back({platform::Narrow(name), ValuesOf(child.Key(), location)});
  }
  // Sorted by name, so the result does not depend on the order in which the registry lists its
  // keys.
  std::sort(groups.begin(), groups.end(), [](const TStoredGroup& a, const TStoredGroup& b) { return a.name < b.name; });
  return groups;
}

}  // namespace quorvel
