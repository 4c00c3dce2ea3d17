/*
 * Runs OutputNames over a table of source paths below "F", each row with the names it expects in
 * the same order. Native turns the '/' of both the sources and the expected names into the
 * platform's separator, so one table serves every platform.
 */
#include "convert/output_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
  // Works on its own copy, so the shared table keeps its '/'.
  for (std::string& path : paths) std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return paths;
}

TEST_P(OutputNamesOf, FollowTheNameRules) {
  EXPECT_EQ(OutputNames(Native(GetParam().sources), "F", GetParam().keepTree), Native(GetParam().outputs));
}

INSTANTIATE_TEST_SUITE_P(Sources, OutputNamesOf, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
