#include "app/listed_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quorvel {
namespace {

using Names = std::vector<std::string>;

TEST(NamesInList, SplitAtLineEndsOrNuls) {
  EXPECT_EQ(NamesInList("a.jpg\nb c.jpg\r\n\n d.jpg\ne.jpg", false), (Names{"a.jpg", "b c.jpg", " d.jpg", "e.jpg"}));
  // NUL-ended, a name may hold a line end, a carriage return, anything.
  const std::string nul("a\nb.jpg\0c\r.jpg\0\0d.jpg\0", 21);
  EXPECT_EQ(NamesInList(nul, true), (Names{"a\nb.jpg", "c\r.jpg", "d.jpg"}));
  EXPECT_EQ(NamesInList("", false), Names{});
  EXPECT_EQ(NamesInList("\n\n", false), Names{});
}

#if !defined(_WIN32)  // POSIX paths
// Names below the folder as the run spells its files, however the list
// gives them (relative to the working folder, with "." and ".."); one
// outside it is refused by name.
TEST(PlaceBelow, SpellsEveryNameAsTheFolderBeginsIt) {
  test::TempFolder work;
  const std::string folder = work / "photos";
  const std::string relative = std::filesystem::path(folder).lexically_relative(std::filesystem::current_path()).string();
  ASSERT_FALSE(relative.empty());
  Names names = {folder + "/a.jpg", relative + "/s/b.jpg", folder + "/s/../c.jpg", folder + "/./s/d.jpg",
                 folder + "//e.jpg"};
  EXPECT_EQ(PlaceBelow(folder, names), "");
  EXPECT_EQ(names, (Names{folder + "/a.jpg", folder + "/s/b.jpg", folder + "/c.jpg", folder + "/s/d.jpg",
                          folder + "/e.jpg"}));

  for (const std::string& outside : {work / "elsewhere.jpg", folder + "/../x.jpg", folder, folder + "2/y.jpg",
                                     std::string("/etc/passwd")}) {
    Names one = {folder + "/fine.jpg", outside};
    EXPECT_EQ(PlaceBelow(folder, one), outside + " is not inside " + folder + ", the folder being converted");
  }
}
#endif

}  // namespace
}  // namespace quorvel
