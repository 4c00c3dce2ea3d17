/*
 * Scales the elapsed time by files left over files done and rounds to whole seconds before
 * choosing a wording, so 59.6 s gives "about 1 min 0 s left".
 */
#include "convert/time_left.h"

namespace quorvel {

std::string TimeLeftText(std::chrono::steady_clock::duration elapsed, int done, int total) {
  if (done <= 0) return "";
  const double seconds = std::chrono::duration<double>(elapsed).count() * (total - done) / done;
  const long whole = static_cast<long>(seconds + 0.5);
  if (whole < 1) return "less than 1 s left";
  if (whole < 60) return "about " + std::to_string(whole) + " s left";
  return "about " + std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
}

}  // namespace quorvel
