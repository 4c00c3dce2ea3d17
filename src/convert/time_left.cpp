/*
 * Estimates the time left in a run from progress reports and puts it into words. Report keeps two
 * moments, the first report with a file done and a later anchor, and extends the pace between them
 * over the files still to come.
 */
#include "convert/time_left.h"

namespace quorvel {

std::string TimeLeftText(std::chrono::duration<double> left) {
  // Rounded before the unit is chosen, so 59.6 s reads "about 1 min 0 s left".
  const long whole = static_cast<long>(left.count() + 0.5);
  if (whole < 1) return "less than 1 s left";
  if (whole < 60) return "about " + std::to_string(whole) + " s left";
  return "about " + std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
}

std::optional<std::chrono::duration<double>> TTimeLeft::Report(std::chrono::steady_clock::duration elapsed,
                                                                int done) {
  const double now = std::chrono::duration<double>(elapsed).count();
  // Needs first_ and a larger at.done, or it would divide by zero; both hold once anchor_ is set.
  const auto pace = [this](const TMoment& at) { return (at.seconds - first_->seconds) / (at.done - first_->done); };
  if (!first_) {
    if (done >= 1) first_ = TMoment{now, done};
  } else if (done > first_->done) {
    // A report within a quarter of a file's time after the one before is
    // part of the same burst.
    if (!anchor_ || now - previousSeconds_ > pace(*anchor_) / 4) anchor_ = TMoment{now, done};
  }
  previousSeconds_ = now;
  if (!anchor_ || anchor_->seconds - first_->seconds < 3 * first_->seconds || anchor_->seconds <= first_->seconds) {
    return std::nullopt;
  }
  // With 1 file done at 10 s and 9 at 50 s the pace is 5 s, so 20 files end at 50 + 5 * 11 = 105
  // s.
  const double end = anchor_->seconds + pace(*anchor_) * (total_ - anchor_->done);
  return std::chrono::duration<double>(end > now ? end - now : 0.0);
}

std::string TTimeLeft::ReportText(std::chrono::steady_clock::duration elapsed, int done) {
  const auto left = Report(elapsed, done);
  return left ? TimeLeftText(*left) : std::string();
}

}  // namespace quorvel
