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
  std::string outputName;             // below the output folder (OutputNames)
};

// Reports every picture RunConversion would convert with settings and
// options, in the run's order, with its size as people see it (upright,
// unless options.rotate is off) from its header, the size the rules give it
// and its output's name; returns the files of formats not read that the
// walk found. Writes nothing and makes no folder. Throws only
// std::bad_alloc.
std::vector<TExtensionCount> PlanConversion(const TConversionSettings& settings, const TRunOptions& options,
                                            const std::function<void(const TPlannedPicture&)>& report);

}  // namespace quorvel
