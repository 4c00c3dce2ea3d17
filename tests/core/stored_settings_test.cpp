// The desktop program's store read without Qt, as QSettings leaves it: on
// Windows the registry key (the values written as QSettings writes them,
// a REG_SZ each; a number or a list as the registry has them), elsewhere
// the INI file (what QSettings writes there is held to QSettings itself in
// tests/ui/settings_file_test.cpp).

#include "core/platform/stored_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "support/temp_folder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quorvel {

// GoogleTest finds this by argument-dependent lookup when it prints a mismatch, so it stays in
// quorvel, outside the unnamed namespace below.
inline void PrintTo(const TStoredGroup& group, std::ostream* out) {
  *out << "[" << group.name << "]";
  for (const TStoredValue& value : group.values) *out << " " << value.name << "=" << value.text.value_or("(no text)");
}

namespace {

// Shared by the registry and the INI test. The comparison depends on order: both tests write
// Quality first, yet List, Number and Quality are expected by name. A value that is neither a
// string nor a list keeps its name but has no text.
const std::vector<TStoredGroup> kExpected = {
    {"Trip", {{"List", "png,bmp"}, {"Number", std::nullopt}, {"Quality", "80"}}},
    {"Été à Paris", {{"NamePattern", "{date}/{n}.jpg"}}},
};

#if defined(_WIN32)

// A key of its own below HKEY_CURRENT_USER\Software, removed at the end.
class TTestKey {
 public:
  // The process id keeps test runs going on at the same time out of each other's keys. Nothing is
  // created here; the first Set or SetNumber does that.
  TTestKey() : path_("Software\\quorvel-test-" + std::to_string(GetCurrentProcessId())) {}
  // Deletes the subkeys too. The result is ignored, as the key may never have been created.
  ~TTestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Wide(path_).c_str()); }
  std::string Location() const { return "HKEY_CURRENT_USER\\" + path_; }
  // Returns void because ASSERT_EQ leaves the function with a plain return. That ends only this
  // helper; the calling test goes on.
  void Set(const std::string& key, const std::string& name, DWORD type, const std::wstring& data) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path_ + "\\" + key).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing zero: "80" takes (2 + 1) * 2 = 6 bytes.
    ASSERT_EQ(RegSetValueExW(handle, Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  void SetNumber(const std::string& key, const std::string& name, DWORD number) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path_ + "\\" + key).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // A REG_DWORD is stored as its raw four bytes, without a closing zero.
    ASSERT_EQ(RegSetValueExW(handle, Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }

 private:
  static std::wstring Wide(const std::string& utf8) {
    // A length of -1 makes the call count the closing zero as well, so "Trip" gives 5; pop_back
    // below takes that extra character off again.
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.pop_back();
    return wide;
  }
  std::string path_;
};

TEST(StoredSettings, ReadsTheRegistryKeysAsQSettingsLeavesThem) {
  TTestKey key;
  EXPECT_TRUE(ReadStoredGroups({true, key.Location()}, "Presets").empty()) << "no key yet";
  key.Set("Presets\\Trip", "Quality", REG_SZ, L"80");
  // The length is given because the list contains zeros: without it the string would end after
  // "png". Set adds one more zero, which makes the empty string that closes a REG_MULTI_SZ.
  key.Set("Presets\\Trip", "List", REG_MULTI_SZ, std::wstring(L"png\0bmp\0", 8));
  key.SetNumber("Presets\\Trip", "Number", 42);
  key.Set("Presets\\\u00c9t\u00e9 \u00e0 Paris", "NamePattern", REG_EXPAND_SZ, L"{date}/{n}.jpg");
  // A group beside Presets, which must not show up in the result.
  key.Set("TQuorvelMainForm", "TrackBar1_Position", REG_SZ, L"85");
  EXPECT_EQ(ReadStoredGroups({true, key.Location()}, "Presets"), kExpected);
}

#else

TEST(StoredSettings, ReadsTheIniFileAndNothingWhereThereIsNone) {
  test::TempFolder folder;
  const std::string path = folder / "quorvel.ini";
  EXPECT_TRUE(ReadStoredGroups({false, path}, "Presets").empty()) << "no file yet";
  // A backslash parts the group from the value name, and names are percent-escaped: %C9 is É and
  // %20 a space. The blank after the comma in the list is dropped, giving "png,bmp".
  folder.WriteFile("quorvel.ini",
                   "[Presets]\n"
                   "Trip\\Quality=80\n"
                   "Trip\\List=png, bmp\n"
                   "Trip\\Number=@Variant(\\0\\0\\0\\x2\\0\\0\\0*)\n"
                   "%C9t%E9%20%E0%20Paris\\NamePattern={date}/{n}.jpg\n"
                   "[TQuorvelMainForm]\nTrackBar1_Position=85\n");
  EXPECT_EQ(ReadStoredGroups({false, path}, "Presets"), kExpected);
  // A store that is there but cannot be read is said, naming it.
  const std::string folderInTheWay = folder / "folder.ini";
  // Writing a file below it makes folder.ini a folder, so the path exists but cannot be read as a
  // file.
  folder.WriteFile("folder.ini/x", "");
  try {
    ReadStoredGroups({false, folderInTheWay}, "Presets");
    ADD_FAILURE() << "no failure";
  } catch (const Exception& failure) {
    EXPECT_NE(std::string(failure.what()).find("folder.ini"), std::string::npos) << failure.what();
  }
}

#endif

}  // namespace
}  // namespace quorvel
