#pragma once
// The parallel part of the conversion run; only conversion.cpp calls it.

#include <string>
#include <vector>

#include "convert/conversion.h"

namespace quorvel {

// Converts files[0..] into outputFolder with jobs (at least 1) worker
// threads, the host's calls made on the calling thread in the sequential
// run's order; cores (at least jobs) is how many threads the last pictures'
// resize may share. Workers start with firstSettings. Throws what ends the
// run, after its workers have stopped.
void ConvertInParallel(TConversionHost& host, const std::vector<std::string>& files,
                       const std::string& outputFolder, const TConversionSettings& firstSettings,
                       int jobs, int cores, bool fast);

}  // namespace quorvel
