/*
 * Puts a run's questions to the user as dialogs and passes its progress events to the progress
 * form.
 */
#include "ui/window_host.h"

#include <variant>

#include "ui/dialogs.h"

namespace quorvel::ui {

TWindowHost::TWindowHost(QWidget& window, TProgressForm& progress, const TBackgroundRun& run)
    : window_(window), progress_(progress), run_(run) {}

TConfirmationAnswer TWindowHost::AskConfirmation(const TConfirmation& question) {
  const QString text = QString::fromStdString(question.text);
  if (question.replacing == 0) return ConfirmationBox(&window_, text) ? caYes : caNo;
  // Ticked at first; after a yes its value picks between caYesKeepingTree and caYes, while a no
  // makes it irrelevant.
  bool keepTree = true;
  if (!ConfirmationBox(&window_, text, QString::fromUtf8(kKeepTreeOffer), keepTree)) return caNo;
  return keepTree ? caYesKeepingTree : caYes;
}

void TWindowHost::Report(const TRunEvent& event) {
  // The last, generic handler takes each event type without its own handler above, so a new type
  // compiles but shows nothing here.
  std::visit(TVisitor{
                 [this](const TShowProgress& e) { progress_.ShowProgress(e.total); },
                 [this](const TReportFile& e) { progress_.ReportFile(e.index, QString::fromStdString(e.fileName)); },
                 [this](const THideProgress&) { progress_.HideProgress(); },
                 [](const auto&) {},
             },
             event);
}

}  // namespace quorvel::ui
