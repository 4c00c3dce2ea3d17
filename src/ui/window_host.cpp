#include "ui/window_host.h"

#include <variant>

#include "ui/dialogs.h"

namespace quorvel::ui {

TWindowHost::TWindowHost(QWidget& window, TProgressForm& progress, const TBackgroundRun& run)
    : window_(window), progress_(progress), run_(run) {}

bool TWindowHost::AskConfirmation(const std::string& question) {
  return ConfirmationBox(&window_, QString::fromStdString(question));
}

void TWindowHost::Report(const TRunEvent& event) {
  std::visit(TVisitor{
                 [this](const TShowProgress& e) { progress_.ShowProgress(e.total); },
                 [this](const TReportFile& e) { progress_.ReportFile(e.index, QString::fromStdString(e.fileName)); },
                 [this](const THideProgress&) { progress_.HideProgress(); },
                 [](const auto&) {},
             },
             event);
}

}  // namespace quorvel::ui
