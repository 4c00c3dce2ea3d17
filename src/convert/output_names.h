#pragma once
// The names a run gives its outputs.

#include <string>
#include <vector>

#include "convert/name_pattern.h"

namespace quorvel {

// The output of each source, in the order of sources: its path below the
// output folder, the file name alone or, with keepTree, the source's
// sub-folder path below folder and its name. A JPEG or bitmap source keeps
// its name, extension and all; a source of another format gets ".jpg" in
// place of its extension ("IMG_0001.HEIC" gives "IMG_0001.jpg"), unless
// another source's output would take the same path, compared with the
// letters a to z taken without case (as Windows and macOS see file names):
// then it keeps its whole name and gains ".jpg" ("IMG_0001.HEIC.jpg" beside
// "IMG_0001.JPG"), so that no output replaces another by design.
// Neighbours (pictures the run does not convert, beside listed ones) take
// the names they would want in this comparison, and get none.
std::vector<std::string> OutputNames(const std::vector<std::string>& sources, const std::string& folder,
                                     bool keepTree, const std::vector<std::string>& neighbours = {});

// The output of each source as pattern names it with the source's fields,
// below the output folder: with keepTree, after the source's sub-folder
// path below folder. Two sources may get one name; the later one's output
// then replaces the earlier one's, as for same-named sources.
std::vector<std::string> OutputNames(const TNamePattern& pattern, const std::vector<std::string>& sources,
                                     const std::vector<TNameFields>& fields, const std::string& folder,
                                     bool keepTree);

}  // namespace quorvel
