#pragma once
// The desktop program's settings file, read as Qt's QSettings writes and
// reads its INI format, without Qt: so that quorvel-batch, which has no Qt
// (nor has Qt on every platform it is built for), reads the groups the
// window keeps there. Only read: the window alone writes the file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One value of a group: its name and its text in UTF-8, or no text for a
// value of another type (a number in the registry; in an INI file one that
// QSettings reads as none, "@Variant(...)", "@ByteArray(...)", "@Rect(...)",
// "@Invalid()" and their like). A list of texts, which an INI file gives for
// commas outside quotes ("png, bmp"), is its texts joined by commas, as the
// window reads it.
struct TStoredValue {
  std::string name;
  std::optional<std::string> text;
  friend bool operator==(const TStoredValue&, const TStoredValue&) = default;
};

// A group below another and the values it holds itself, sorted by name.
struct TStoredGroup {
  std::string name;
  std::vector<TStoredValue> values;
  friend bool operator==(const TStoredGroup&, const TStoredGroup&) = default;
};

// The groups right below the top-level group parent ("Presets") in text, the
// content of an INI file, sorted by name (byte for byte), with what QSettings
// gives for them: keys and section names unescaped ('\' a group's end,
// "%XX" and "%UXXXX" characters), values unquoted and unescaped, ';' the
// start of a comment outside quotes, the later of two equal keys winning,
// names compared in their case. Values of groups below a group are not its
// own, but they make it a group. Never throws: what is no INI line is
// passed over, as QSettings passes it over.
std::vector<TStoredGroup> StoredGroupsInIniText(std::string_view text, std::string_view parent);

// What QSettings reads a stored text as (it keeps its other types in texts
// too): "@@..." is "@...", "@String(...)" the text inside, "@Variant(...)",
// "@ByteArray(...)", "@Invalid()" and the like no text; any other text is
// itself.
std::optional<std::string> StoredTextOf(std::string text);
// The same for a list of texts: joined by commas, or no text when an item
// begins with one '@' (QSettings then reads values of other types).
std::optional<std::string> StoredTextOfList(std::vector<std::string> items);

}  // namespace quorvel
