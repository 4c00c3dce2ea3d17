#pragma once
// How long the rest of a run will take, as both programs show it.

#include <chrono>
#include <string>

namespace quorvel {

// "about 1 min 5 s left", from the time the first done of total files took
// (the rest is taken to go at the same pace); "less than 1 s left" below
// half a second; empty while no file is done.
std::string TimeLeftText(std::chrono::steady_clock::duration elapsed, int done, int total);

}  // namespace quorvel
