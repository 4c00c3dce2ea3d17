/*
 * Checks a name pattern and builds output paths from it. A pattern is read in two steps: PartsOf
 * cuts the text at each '/', then ForEachPiece walks one part and hands its literal text and field
 * names to callbacks. Problem has to pass a text before a TNamePattern is made of it, because the
 * constructor and PathFor refuse nothing. PathFor fills in the fields part by part and sends each
 * finished part through SafeFileName.
 */
#include "convert/name_pattern.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/paths.h"

namespace quorvel {

namespace {

// A field added here needs its own line in PathFor too, or it passes Problem and then puts nothing
// into the name. One that depends on the picture also belongs in kPictureFields.
constexpr std::string_view kFields[] = {"name", "ext", "width", "height", "date", "n"};
constexpr std::string_view kPictureFields[] = {"width", "height", "date"};
constexpr char kFolderMark = '/';

std::string FieldList() {
  std::string list;
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    // Gives "{name}, {ext}, {width}, {height}, {date} and {n}": the last entry gets " and " before
    // it, the others between a comma.
    list += (i == 0 ? "" : i + 1 == std::size(kFields) ? " and " : ", ") + ("{" + std::string(kFields[i]) + "}");
  }
  return list;
}

// Calls field(name) for each field of part and text(literal) for the text
// between; false at the first '{' without its '}'.
template <typename Field, typename Text>
bool ForEachPiece(std::string_view part, Field field, Text text) {
  // "{name}_small" gives text(""), field("name"), text("_small"). A '}' with no '{' before it
  // stays literal text.
  while (!part.empty()) {
    const std::size_t open = part.find('{');
    text(part.substr(0, open));
    if (open == std::string_view::npos) return true;
    const std::size_t close = part.find('}', open);
    if (close == std::string_view::npos) return false;
    field(part.substr(open + 1, close - open - 1));
    part.remove_prefix(close + 1);
  }
  return true;
}

// Empty parts are kept, so "a//b" gives "a", "" and "b", and "a/" gives "a" and "". Problem finds
// misplaced slashes by them.
std::vector<std::string_view> PartsOf(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(kFolderMark, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsReservedStem(std::string_view stem) {
  constexpr std::string_view kReserved[] = {"CON", "PRN", "AUX", "NUL"};
  const std::string upper = AsciiUppercase(stem);
  if (std::find(std::begin(kReserved), std::end(kReserved), upper) != std::end(kReserved)) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// Number 7 of 120 becomes "007", so that names sorted as text keep the run's order.
std::string Padded(int number, int count) {
  std::string digits = std::to_string(number);
  const std::size_t width = std::to_string(count).size();
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string TNamePattern::Problem(std::string_view text) {
  if (text.empty()) return "is empty";
  int fields = 0;
  std::string unknown;
  for (std::string_view part : PartsOf(text)) {
    if (part.empty()) return "has an empty folder or file name: a '/' at its start or end, or two in a row";
    if (part == "." || part == "..") return "names the folder \"" + std::string(part) + "\": outputs stay below their folder";
    const bool closed = ForEachPiece(
        part,
        [&](std::string_view field) {
          if (std::find(std::begin(kFields), std::end(kFields), field) == std::end(kFields)) {
            // Only the first unknown field is kept, and it is reported after the loop, so a bad
            // folder name or an open brace in a later part is told first.
            if (unknown.empty()) unknown = "{" + std::string(field) + "}";
          }
          ++fields;
        },
        [](std::string_view) {});
    if (!closed) return "has a '{' without its '}'";
  }
  if (!unknown.empty()) return "knows the fields " + FieldList() + ", not " + unknown;
  if (fields == 0) return "has no field such as {name} or {n}, so every output would get the same name";
  return {};
}

TNamePattern::TNamePattern(std::string_view text) {
  for (std::string_view part : PartsOf(text)) parts_.emplace_back(part);
}

bool TNamePattern::NeedsPicture() const {
  bool needs = false;
  for (const std::string& part : parts_) {
    // The result can be ignored: a pattern that passed Problem has each '{' closed.
    ForEachPiece(
        part,
        [&](std::string_view field) {
          needs = needs || std::find(std::begin(kPictureFields), std::end(kPictureFields), field) !=
                               std::end(kPictureFields);
        },
        [](std::string_view) {});
  }
  return needs;
}

std::string TNamePattern::PathFor(const TNameFields& fields) const {
  std::string path;
  for (const std::string& part : parts_) {
    std::string name;
    ForEachPiece(
        part,
        [&](std::string_view field) {
          if (field == "name") name += fields.name;
          if (field == "ext") name += fields.extension;
          if (field == "width") name += std::to_string(fields.width);
          if (field == "height") name += std::to_string(fields.height);
          if (field == "date") name += fields.date;
          if (field == "n") name += Padded(fields.number, fields.count);
        },
        [&](std::string_view text) { name += text; });
    // SafeFileName returns at least "_", so path is empty only before the first part.
    if (!path.empty()) path += kPathSeparator;
    // Made safe after the fields are in, so a '/' or ':' from a source's name becomes '_' and
    // cannot start a folder, and a part that comes out as ".." becomes "._".
    path += SafeFileName(std::move(name));
  }
  return path;
}

std::string SafeFileName(std::string text) {
  constexpr std::string_view kNotInNames = "\\/:*?\"<>|";
  for (char& c : text) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || kNotInNames.find(c) != std::string_view::npos) c = '_';
  }
  if (text.empty()) return "_";
  // Comes before the stem is tested: "NUL." turns into "NUL_", which is no longer reserved.
  if (text.back() == '.' || text.back() == ' ') text.back() = '_';
  // The stem ends at the first dot, or at the end without one: "con.tar.gz" becomes "con_.tar.gz".
  const std::size_t stemEnd = std::min(text.find('.'), text.size());
  if (IsReservedStem(std::string_view(text).substr(0, stemEnd))) text.insert(stemEnd, "_");
  return text;
}

TNameFields NameFieldsOf(const std::string& path, int number, int count) {
  TNameFields fields;
  const std::string fileName = FileNameOf(path);
  const std::string extension = ExtensionOf(path);
  // A name that is all extension (".png") keeps it, as the default names do.
  fields.name = extension.size() == fileName.size() ? fileName : fileName.substr(0, fileName.size() - extension.size());
  // substr(1) drops the dot; it would throw on an empty extension, hence the separate case.
  for (char c : extension.empty() ? std::string_view() : std::string_view(extension).substr(1)) {
    fields.extension += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  fields.number = number;
  fields.count = count;
  return fields;
}

}  // namespace quorvel
