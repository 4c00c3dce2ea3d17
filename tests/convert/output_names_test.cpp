#include "convert/output_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/name_pattern.h"
#include "core/paths.h"

namespace quorvel {
namespace {

using Names = std::vector<std::string>;

struct NameCase {
  const char* name;
  Names sources;  // below "F"
  bool keepTree;
  Names outputs;
};
// Names that differ only in case clash, and then a picture that would get a new extension keeps
// its old one in front: IMG_0001.PNG beside IMG_0001.JPG becomes IMG_0001.PNG.jpg. When x.png and
// x.PNG clash with each other, both give way.
const NameCase kNameCases[] = {
    {"JpegAndBitmapKeepTheirNames", {"F/a.JPG", "F/b.bmp", "F/c.img"}, false, {"a.JPG", "b.bmp", "c.img"}},
    {"NewFormatGetsJpg", {"F/IMG_0001.PNG", "F/s/shot.png"}, false, {"IMG_0001.jpg", "shot.jpg"}},
    {"ClashWithAJpegWithoutCase", {"F/IMG_0001.PNG", "F/IMG_0001.JPG"}, false, {"IMG_0001.PNG.jpg", "IMG_0001.JPG"}},
    {"ClashOfTwoNewFormats", {"F/x.png", "F/x.PNG", "F/y.png"}, false, {"x.png.jpg", "x.PNG.jpg", "y.jpg"}},
    // Flat, every output shares the one folder: sub-folders clash too.
    {"ClashAcrossSubFolders", {"F/a/x.png", "F/b/X.jpg"}, false, {"x.png.jpg", "X.jpg"}},
    {"KeptTreeSeparatesThem", {"F/a/x.png", "F/b/x.jpg"}, true, {"a/x.jpg", "b/x.jpg"}},
    {"KeptTreeClashInOneFolder", {"F/a/x.png", "F/a/x.jpg"}, true, {"a/x.png.jpg", "a/x.jpg"}},
    {"JpegNamedLikeAnOutputIsNoClashOfItsOwn", {"F/x.jpg", "F/x.JPG"}, false, {"x.jpg", "x.JPG"}},
    {"NameThatIsAllExtension", {"F/.png", "F/a.b.png"}, false, {".png.jpg", "a.b.jpg"}},
};

class OutputNamesOf : public testing::TestWithParam<NameCase> {};

// The cases' '/' as the platform writes folders: the walk's paths use its
// own separator.
Names Native(Names paths) {
  for (std::string& path : paths) std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return paths;
}
std::string Native(const char* path) { return Native(Names{path})[0]; }

TEST_P(OutputNamesOf, FollowTheNameRules) {
  EXPECT_EQ(OutputNames(Native(GetParam().sources), "F", GetParam().keepTree), Native(GetParam().outputs));
}

INSTANTIATE_TEST_SUITE_P(Sources, OutputNamesOf, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- names made by a pattern ---------------------------------------------------

// Every field, put in by hand: a source "IMG_0007.HEIC" that becomes 1500 x
// 2000, taken on 2021-07-14, the 7th of 120 pictures.
TEST(NamePattern, PutsInEveryField) {
  const TNameFields fields = [] {
    TNameFields f = NameFieldsOf(Native("F/s/IMG_0007.HEIC"), 7, 120);
    f.width = 1500;
    f.height = 2000;
    f.date = "2021-07-14";
    return f;
  }();
  EXPECT_EQ(fields.name, "IMG_0007");
  EXPECT_EQ(fields.extension, "heic");
  const struct {
    const char* pattern;
    const char* path;  // '/' as the platform writes folders
  } cases[] = {
      {"{name}_small.jpg", "IMG_0007_small.jpg"},
      {"{date}/{name}.{ext}.jpg", "2021-07-14/IMG_0007.heic.jpg"},
      {"{n}-{width}x{height}.jpg", "007-1500x2000.jpg"},
      {"tn_{name}", "tn_IMG_0007"},  // the whole name, as written
      {"{ext}/{date}/{n}/{name}{n}.jpg", "heic/2021-07-14/007/IMG_0007007.jpg"},
      {"{name}}.jpg", "IMG_0007}.jpg"},  // a '}' alone is text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TNamePattern(c.pattern).PathFor(fields), Native(c.path)) << c.pattern;
  }
  // {n} is padded to the count's digits, no more.
  EXPECT_EQ(TNamePattern("{n}").PathFor(NameFieldsOf("x.jpg", 9, 9)), "9");
  EXPECT_EQ(TNamePattern("{n}").PathFor(NameFieldsOf("x.jpg", 9, 10)), "09");
  EXPECT_EQ(TNamePattern("{n}").PathFor(NameFieldsOf("x.jpg", 1000, 1000)), "1000");
  // A name that is all extension keeps it, as the default names do.
  EXPECT_EQ(NameFieldsOf(Native("F/.png"), 1, 1).name, ".png");
  EXPECT_EQ(NameFieldsOf(Native("F/a.b.PnG"), 1, 1).extension, "png");

  EXPECT_TRUE(TNamePattern("{date}/{name}.jpg").NeedsPicture());
  EXPECT_TRUE(TNamePattern("{name}_{width}.jpg").NeedsPicture());
  EXPECT_FALSE(TNamePattern("{name}_{n}.{ext}").NeedsPicture());
}

// What the fields bring is made safe, and so is the pattern's own text: the
// same names on every platform.
TEST(NamePattern, MakesNamesSafeForEveryFileSystem) {
  const struct {
    const char* given;
    const char* safe;
  } cases[] = {
      {"plain name.jpg", "plain name.jpg"},
      {"a/b\\c:d*e?f\"g<h>i|j.jpg", "a_b_c_d_e_f_g_h_i_j.jpg"},
      {"tab\there\x7f.jpg", "tab_here_.jpg"},
      {"Ünïcödé 日本.jpg", "Ünïcödé 日本.jpg"},  // bytes of UTF-8 stay
      {"ends with a dot.", "ends with a dot_"},
      {"ends with a space ", "ends with a space_"},
      {"..", "._"},
      {"", "_"},
      {"CON", "CON_"},
      {"con.jpg", "con_.jpg"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"COM1.jpg", "COM1_.jpg"},
      {"lpt9", "lpt9_"},
      {"COM0.jpg", "COM0.jpg"},
      {"CONSOLE.jpg", "CONSOLE.jpg"},
      {"AUXILIARY", "AUXILIARY"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.given), c.safe) << c.given;

  TNameFields fields = NameFieldsOf(Native("F/x.jpg"), 1, 1);
  fields.name = "2021/07:14";  // a '/' or ':' from a field is no folder
  EXPECT_EQ(TNamePattern("{name}/aux.jpg").PathFor(fields), Native("2021_07_14/aux_.jpg"));
}

TEST(NamePattern, RefusesWhatIsNoPattern) {
  const struct {
    const char* pattern;
    const char* problem;
  } cases[] = {
      {"{name}.jpg", ""},
      {"{date}/{n}.jpg", ""},
      {"", "is empty"},
      {"photo.jpg", "has no field such as {name} or {n}, so every output would get the same name"},
      {"{name", "has a '{' without its '}'"},
      {"{size}.jpg", "knows the fields {name}, {ext}, {width}, {height}, {date} and {n}, not {size}"},
      {"{Name}.jpg", "knows the fields {name}, {ext}, {width}, {height}, {date} and {n}, not {Name}"},
      {"/{name}.jpg", "has an empty folder or file name: a '/' at its start or end, or two in a row"},
      {"{date}//{name}.jpg", "has an empty folder or file name: a '/' at its start or end, or two in a row"},
      {"{date}/", "has an empty folder or file name: a '/' at its start or end, or two in a row"},
      {"../{name}.jpg", "names the folder \"..\": outputs stay below their folder"},
      {"{date}/./{name}.jpg", "names the folder \".\": outputs stay below their folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(TNamePattern::Problem(c.pattern), c.problem) << c.pattern;
}

// With the tree kept, a pattern names the output below its source's
// sub-folder path; two sources may get one name.
TEST(NamePattern, NamesBelowTheKeptTree) {
  const Names sources = Native({"F/a/x.png", "F/b/y.jpg", "F/z.jpg"});
  std::vector<TNameFields> fields;
  for (std::size_t i = 0; i < sources.size(); ++i) fields.push_back(NameFieldsOf(sources[i], static_cast<int>(i) + 1, 3));
  const TNamePattern pattern("{n}_{name}.jpg");
  EXPECT_EQ(OutputNames(pattern, sources, fields, "F", true), Native({"a/1_x.jpg", "b/2_y.jpg", "3_z.jpg"}));
  EXPECT_EQ(OutputNames(pattern, sources, fields, "F", false), Native({"1_x.jpg", "2_y.jpg", "3_z.jpg"}));
  EXPECT_EQ(OutputNames(TNamePattern("{ext}.jpg"), sources, fields, "F", false), Native({"png.jpg", "jpg.jpg", "jpg.jpg"}));
}

}  // namespace
}  // namespace quorvel
