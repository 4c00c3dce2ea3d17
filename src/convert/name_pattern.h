#pragma once
// Output names made by a pattern ("{name}_small.jpg", "{date}/{n}.jpg"),
// and names made safe for every file system the program runs on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What the fields of a pattern stand for, for one output.
struct TNameFields {
  std::string name;       // {name}: the source's file name without its extension
  std::string extension;  // {ext}: its extension without the dot, letters a to z in lower case
  std::int32_t width = 0;   // {width}: the output's
  std::int32_t height = 0;  // {height}
  std::string date;         // {date}: YYYY-MM-DD
  int number = 0;           // {n}: from 1, in the run's order
  int count = 0;            // how many pictures the run has: {n} gets as many digits as this
};

// A name pattern: text with fields in braces, where '/' starts a folder.
// The text is the whole name, its extension included ("{name}.jpg").
class TNamePattern {
 public:
  // Why text is no pattern, in words after "--name" or the pattern: empty
  // when it is one. Refused: an unknown field or a '{' without its '}', a
  // pattern without any field (every output would get the one name), an
  // empty folder or file name (a '/' first, last or twice in a row), and a
  // folder "." or ".." (the outputs stay below the folder they go into).
  static std::string Problem(std::string_view text);

  // A pattern with no Problem.
  explicit TNamePattern(std::string_view text);

  // Whether it names the output's size or date, which only the picture's
  // header tells.
  bool NeedsPicture() const;

  // The output's path below the folder it goes into, its folders joined by
  // the platform's separator, each folder and the file name made safe
  // (SafeFileName) after the fields are put in.
  std::string PathFor(const TNameFields& fields) const;

 private:
  // The pattern's folder and file names, each as it is written.
  std::vector<std::string> parts_;
};

// text as a name every file system the program runs on takes as it is, so
// that outputs have the same names everywhere: the characters Windows does
// not allow in a name (control characters, \ / : * ? " < > |) become '_', a
// name ending in '.' or ' ' (which Windows would drop) gets '_' there,
// Windows' reserved device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, in any case and with any extension) get '_' after their stem, and
// an empty name is "_".
std::string SafeFileName(std::string text);

// The fields for a source path's name: {name}, {ext}, and {n} of count.
TNameFields NameFieldsOf(const std::string& path, int number, int count);

}  // namespace quorvel
