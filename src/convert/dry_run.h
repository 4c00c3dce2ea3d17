#pragma once
// What a conversion run would do, found out without doing it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/size_rules.h"

namespace quorvel {

// One picture as a run would find it.
struct TPlannedPicture {
  std::string path;
  bool readable = false;
  std::string reason;                 // why it cannot be read, or why its size rules fail
  TTargetSize size;                   // as read, when readable
  std::optional<TTargetSize> target;  // the size it would get; nothing: kept as it is
  std::string outputPath;             // where the run would write it
  std::string outputName;             // the same below the output folder (or with Beside, the folder)
  // A picture the run would write (readable, no reason) whose output would
  // replace that of this earlier one, as the run reports it.
  std::optional<std::string> replaces;
};

// Reports every picture RunConversion would convert for request, in the
// run's order, with its size as people see it (upright, unless
// request.Rotate is off) from its header, the size the rules give it
// (a size a picture cannot have is a reason: a negative side, more than a
// raster holds) and its output, named by the run's own rule; returns the
// files of formats not read that the walk found. Writes nothing and makes
// no folder. Throws EOutputFolderRefused as RunConversion does, before it
// reports anything, and std::bad_alloc.
std::vector<TExtensionCount> PlanConversion(const TConversionRequest& request,
                                            const std::function<void(const TPlannedPicture&)>& report);

}  // namespace quorvel
