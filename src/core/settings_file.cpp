#include "core/settings_file.h"

#include <cstdint>
#include <map>

namespace quorvel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;  // a half of a pair alone
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Text built from UTF-8 runs and the UTF-16 code units escapes stand for
// (QSettings reads into a QString): a high and a low surrogate in a row
// are one character.
class TTextBuilder {
 public:
  void AddUtf8(std::string_view bytes) {
    Flush();
    text_ += bytes;
  }
  void AddUnit(char16_t unit) {
    if (high_ != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(text_, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return;
    }
    Flush();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else {
      AppendUtf8(text_, unit);
    }
  }
  // The text without its spaces and tabs at the end from byte limit on.
  void ChopTrailingSpaces(std::size_t limit) {
    Flush();
    while (text_.size() > limit && (text_.back() == ' ' || text_.back() == '\t')) text_.pop_back();
  }
  std::size_t Size() {
    Flush();
    return text_.size();
  }
  std::string Take() {
    Flush();
    return std::move(text_);
  }

 private:
  void Flush() {
    if (high_ == 0) return;
    AppendUtf8(text_, kReplacement);
    high_ = 0;
  }
  std::string text_;
  char16_t high_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return text;
}

// A key or section name as written: '\' ends a group, "%XX" is the
// character XX (hexadecimal), "%UXXXX" the UTF-16 code unit XXXX; a '%'
// that begins neither is itself.
std::string UnescapedKey(std::string_view key) {
  TTextBuilder name;
  std::size_t i = 0;
  while (i < key.size()) {
    const char c = key[i];
    if (c == '\\') {
      name.AddUtf8("/");
      ++i;
      continue;
    }
    if (c == '%' && i + 1 < key.size()) {
      const std::size_t first = key[i + 1] == 'U' ? i + 2 : i + 1;
      const std::size_t digits = key[i + 1] == 'U' ? 4 : 2;
      std::uint32_t unit = 0;
      bool read = first + digits <= key.size();
      for (std::size_t d = 0; read && d < digits; ++d) {
        const int digit = HexDigit(key[first + d]);
        read = digit >= 0;
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
      }
      if (read) {
        name.AddUnit(static_cast<char16_t>(unit));
        i = first + digits;
        continue;
      }
    }
    std::size_t end = i + 1;
    while (end < key.size() && key[end] != '\\' && key[end] != '%') ++end;
    name.AddUtf8(key.substr(i, end - i));
    i = end;
  }
  return name.Take();
}

// A value's text as written after its '=': quotes that keep commas,
// semicolons and spaces, backslash escapes (\n, \t, \", \\, \xHH..., octal,
// a backslash before a line end continuing the line), spaces and tabs at
// both ends of each unquoted part gone. Commas outside quotes make a list.
struct TUnescapedValue {
  std::vector<std::string> items;  // one item: no list
  bool list = false;
};
TUnescapedValue UnescapedValue(std::string_view value) {
  constexpr std::pair<char, char> kEscapes[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                                {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  TUnescapedValue result;
  TTextBuilder item;
  bool quoted = false;      // inside quotes now
  bool wasQuoted = false;   // the item had quotes
  std::size_t i = 0;
  const auto skipSpaces = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  skipSpaces();
  std::size_t chopLimit = 0;
  while (i < value.size()) {
    const char c = value[i];
    if (c == '\\') {
      if (++i >= value.size()) {
        chopLimit = item.Size();  // a backslash last keeps the spaces before it
        break;
      }
      const char escaped = value[i++];
      bool known = false;
      for (const auto& [letter, meaning] : kEscapes) {
        if (escaped == letter) {
          item.AddUnit(static_cast<unsigned char>(meaning));
          known = true;
          break;
        }
      }
      if (known) {
        chopLimit = item.Size();
        continue;
      }
      if (escaped == 'x' || (escaped >= '0' && escaped <= '7')) {
        const bool hex = escaped == 'x';
        if (hex && (i >= value.size() || HexDigit(value[i]) < 0)) {
          chopLimit = item.Size();
          continue;  // "\x" without a digit stands for nothing
        }
        char16_t unit = hex ? 0 : static_cast<char16_t>(escaped - '0');
        while (i < value.size()) {
          const int digit = hex ? HexDigit(value[i]) : (value[i] >= '0' && value[i] <= '7' ? value[i] - '0' : -1);
          if (digit < 0) break;
          unit = static_cast<char16_t>(unit * (hex ? 16 : 8) + digit);
          ++i;
        }
        item.AddUnit(unit);
      } else if ((escaped == '\n' || escaped == '\r') && i < value.size() &&
                 (value[i] == '\n' || value[i] == '\r') && value[i] != escaped) {
        ++i;  // \n, \r, \r\n and \n\r all end a line
      }
      chopLimit = item.Size();
      continue;
    }
    if (c == '"') {
      ++i;
      wasQuoted = true;
      quoted = !quoted;
      if (!quoted) {
        skipSpaces();
        chopLimit = item.Size();
      }
      continue;
    }
    if (c == ',' && !quoted) {
      if (!wasQuoted) item.ChopTrailingSpaces(chopLimit);
      result.list = true;
      result.items.push_back(item.Take());
      item = TTextBuilder();
      wasQuoted = false;
      ++i;
      skipSpaces();
      chopLimit = 0;
      continue;
    }
    std::size_t end = i + 1;
    while (end < value.size() && value[end] != '\\' && value[end] != '"' && value[end] != ',') ++end;
    item.AddUtf8(value.substr(i, end - i));
    i = end;
  }
  if (!wasQuoted) item.ChopTrailingSpaces(chopLimit);
  result.items.push_back(item.Take());
  return result;
}

// The number of arguments in "@Rect(1 2 3 4)" after its '(' at open.
std::size_t ArgumentCount(std::string_view text, std::size_t open) {
  std::size_t count = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) count += text[i] == ' ' || text[i] == ')';
  return count;
}

}  // namespace

std::optional<std::string> StoredTextOf(std::string text) {
  if (!text.starts_with('@')) return text;
  if (text.ends_with(')')) {
    if (text.starts_with("@ByteArray(") || text.starts_with("@Variant(") || text.starts_with("@DateTime(") ||
        text == "@Invalid()") {
      return std::nullopt;
    }
    if (text.starts_with("@String(")) return text.substr(8, text.size() - 9);
    if ((text.starts_with("@Rect(") && ArgumentCount(text, 5) == 4) ||
        (text.starts_with("@Size(") && ArgumentCount(text, 5) == 2) ||
        (text.starts_with("@Point(") && ArgumentCount(text, 6) == 2)) {
      return std::nullopt;
    }
  }
  if (text.starts_with("@@")) return text.substr(1);
  return text;
}

std::optional<std::string> StoredTextOfList(std::vector<std::string> items) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string& item = items[i];
    if (item.starts_with('@')) {
      if (!item.starts_with("@@")) return std::nullopt;
      item.erase(0, 1);
    }
    joined += (i == 0 ? "" : ",") + item;
  }
  return joined;
}

namespace {

std::optional<std::string> StoredText(std::string_view written) {
  TUnescapedValue value = UnescapedValue(written);
  if (!value.list) return StoredTextOf(std::move(value.items.front()));
  return StoredTextOfList(std::move(value.items));
}

// One line of an INI file from pos on, as QSettings reads it: its start and
// end, and where its first '=' outside quotes is (npos: none). A line ends
// at a line end or a ';' outside quotes; a ';' first makes it a comment,
// which is passed over; a backslash keeps the next character in the line.
struct TIniLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t equals = std::string_view::npos;
};
bool NextLine(std::string_view text, std::size_t& pos, TIniLine& line) {
  line = TIniLine();
  std::size_t start = pos;
  while (start < text.size() && IsSpace(text[start])) ++start;
  bool quoted = false;
  std::size_t i = start;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '=') {
      if (!quoted && line.equals == std::string_view::npos) line.equals = i - 1;
    } else if (c == '\n' || c == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!quoted) {
        --i;
        break;
      }
    } else if (c == '\\') {
      if (i < text.size()) {
        const char next = text[i++];
        if (i < text.size() && ((next == '\n' && text[i] == '\r') || (next == '\r' && text[i] == '\n'))) ++i;
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';') {
      if (i == start + 1) {
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
        while (i < text.size() && IsSpace(text[i])) ++i;
        start = i;
        line.equals = std::string_view::npos;
      } else if (!quoted) {
        --i;
        break;
      }
    }
  }
  pos = i;
  line.start = start;
  line.end = i;
  return line.end > line.start;
}

}  // namespace

std::vector<TStoredGroup> StoredGroupsInIniText(std::string_view text, std::string_view parent) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The lines of each section, by its name ("Presets/"): a section given
  // twice is one, and QSettings reads the sections in the order of their
  // names, so that a key in a later one wins. The top level ("", [General])
  // it reads only where asked for its own groups: it holds none of
  // parent's values.
  std::map<std::string, std::vector<TIniLine>> sections;
  std::vector<TIniLine>* lines = nullptr;
  std::size_t pos = 0;
  TIniLine line;
  while (NextLine(text, pos, line)) {
    const std::string_view content = text.substr(line.start, line.end - line.start);
    if (!content.starts_with('[')) {
      if (lines != nullptr) lines->push_back(line);
      continue;
    }
    const std::size_t close = content.find(']');
    const std::string_view name =
        Trimmed(content.substr(1, (close == std::string_view::npos ? content.size() : close) - 1));
    const auto same = [](std::string_view a, std::string_view b) {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i]) != b[i]) return false;
      }
      return true;
    };
    // A group named "General" is written [%General].
    if (same(name, "general")) {
      lines = nullptr;
    } else {
      lines = &sections[(same(name, "%general") ? std::string(name.substr(1)) : UnescapedKey(name)) + "/"];
    }
  }

  std::map<std::string, std::optional<std::string>> values;  // by the whole key, "Presets/web/Quality"
  for (const auto& [section, sectionLines] : sections) {
    for (const TIniLine& each : sectionLines) {
      if (each.equals == std::string_view::npos) continue;
      const std::string_view key = Trimmed(text.substr(each.start, each.equals - each.start));
      values[section + UnescapedKey(key)] = StoredText(text.substr(each.equals + 1, each.end - each.equals - 1));
    }
  }

  const std::string prefix = std::string(parent) + "/";
  std::map<std::string, TStoredGroup> groups;
  for (auto& [key, value] : values) {
    if (!key.starts_with(prefix)) continue;
    const std::string_view below = std::string_view(key).substr(prefix.size());
    const std::size_t slash = below.find('/');
    if (slash == std::string_view::npos || slash == 0) continue;  // a value of parent itself, or a nameless group
    TStoredGroup& group = groups[std::string(below.substr(0, slash))];
    group.name = std::string(below.substr(0, slash));
    const std::string_view name = below.substr(slash + 1);
    if (name.find('/') == std::string_view::npos) group.values.push_back({std::string(name), std::move(value)});
  }
  std::vector<TStoredGroup> result;
  for (auto& [name, group] : groups) result.push_back(std::move(group));
  return result;
}

}  // namespace quorvel
