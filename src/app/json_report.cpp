/*
 * Gathers the events of one picture at a time and prints them as a JSON line. TReportFile opens a
 * picture, the events after it fill it in, and the next TReportFile, a stop or the end of the
 * progress makes Write print and clear it.
 */
#include "app/json_report.h"

#include <nlohmann/json.hpp>

#include <variant>

namespace quorvel {

namespace {

// ordered_json keeps the keys in the order given here; the plain json type would sort them.
nlohmann::ordered_json Sizes(std::int32_t width, std::int32_t height, std::uint64_t bytes) {
  return {{"width", width}, {"height", height}, {"bytes", bytes}};
}

}  // namespace

void TJsonLines::Note(const TRunEvent& event) {
  std::visit(TVisitor{
                 [this](const TReportFile&) {
                   // The picture before is written only now, since events such as TReportReplaced
                   // still add reasons after its TReportWritten.
                   Write();
                   picture_.emplace();
                 },
                 [this](const THideProgress&) { Write(); },
                 [this](const TReportStopped&) { Write(); },
                 [this](const TReportSkipped& e) {
                   // The status stays as it is, because a new picture starts as "skipped". An
                   // event that comes while no picture is open is passed over, here and below.
                   if (!picture_) return;
                   picture_->source = e.path;
                   picture_->reasons.push_back(e.reason);
                 },
                 [this](const TReportFailure& e) {
                   if (!picture_) return;
                   picture_->source = e.path;
                   picture_->status = "failed";
                   picture_->reasons.push_back(e.message);
                 },
                 [this](const TReportWritten& e) {
                   if (!picture_) return;
                   picture_->source = e.path;
                   picture_->output = e.outputPath;
                   picture_->status = "converted";
                   picture_->written = true;
                   // The event is copied, as Write needs its sizes only after this call has
                   // returned.
                   picture_->sizes = e;
                 },
                 [this](const TReportOverSizeLimit& e) {
                   if (picture_) {
                     picture_->reasons.push_back("over the file-size limit even at quality 1: " +
                                                 std::to_string(e.bytes) + " bytes");
                   }
                 },
                 [this](const TReportDamaged& e) {
                   if (!picture_) return;
                   // Only noted here: Write turns a written picture's status into "damaged", so
                   // the "converted" set before may stay.
                   picture_->damaged = true;
                   picture_->reasons.push_back("made from a damaged file: " + e.reason);
                 },
                 [this](const TReportOutputFull& e) {
                   // A full disk ends the run's loop without a TReportStopped, so this picture's
                   // line is written by the THideProgress that follows.
                   if (!picture_) return;
                   picture_->source = e.path;
                   picture_->status = "failed";
                   picture_->reasons.push_back(e.message);
                 },
                 [this](const TReportMetadataLost& e) {
                   if (picture_) picture_->reasons.push_back("lost metadata on the way: " + e.reason);
                 },
                 [this](const TReportReplaced& e) {
                   if (picture_) picture_->reasons.push_back("replaced the output of " + e.earlierPath);
                 },
                 // Of the run, not of a picture.
                 [](const auto&) {},
             },
             event);
}

void TJsonLines::Write() {
  // After a stop, THideProgress calls this a second time; the picture is already cleared then, and
  // no line is printed twice.
  if (!picture_) return;
  const TPicture& picture = *picture_;
  // A file's turn that ended in no event of its own (a stop) has no line.
  if (!picture.source.empty()) {
    // Output, before and after all depend on written, because until then sizes holds no event's
    // values. Both arms of each choice are made ordered_json, since the conditional operator needs
    // one common type.
    nlohmann::ordered_json line = {
        {"source", picture.source},
        {"output", picture.written ? nlohmann::ordered_json(picture.output) : nlohmann::ordered_json(nullptr)},
        {"status", picture.written && picture.damaged ? "damaged" : picture.status},
        {"before", picture.written ? Sizes(picture.sizes.sourceWidth, picture.sizes.sourceHeight,
                                           picture.sizes.sourceBytes)
                                   : nlohmann::ordered_json(nullptr)},
        {"after", picture.written ? Sizes(picture.sizes.width, picture.sizes.height, picture.sizes.bytes)
                                  : nlohmann::ordered_json(nullptr)},
        {"reasons", picture.reasons},
    };
    // An indent of -1 puts the object on one line, and a line break within a name or reason is
    // escaped, so one picture is always one line. Without the replace handler, dump would throw on
    // bytes that are not UTF-8.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
  }
  // Cleared even when nothing was printed, so that no later event is added to a turn that is over.
  picture_.reset();
}

}  // namespace quorvel
