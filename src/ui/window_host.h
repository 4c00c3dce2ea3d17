#pragma once
// The main window's side of a conversion run: the host the run's calls
// reach on the window's thread (TBackgroundRun relays them there). The
// question is the confirmation box over the window, the progress is the
// progress window's, and a stop is what the background run was asked for.
// What the run reports beyond its progress goes into its record, which the
// window shows at the end.

#include <QWidget>

#include "convert/conversion.h"
#include "ui/background_run.h"
#include "ui/progress_form.h"

namespace quorvel::ui {

// The check box of a question whose pictures would replace each other.
inline constexpr char kKeepTreeOffer[] = "&Keep the sub-folders, so that every picture is kept";

class TWindowHost : public TConversionHost {
 public:
  // All three must outlive the host.
  TWindowHost(QWidget& window, TProgressForm& progress, const TBackgroundRun& run);

  // The confirmation box over the window; caNo unless Yes ("&Ja"). Where
  // pictures would replace others, the box offers to keep the sub-folders
  // (kKeepTreeOffer), ticked at first: Enter keeps every picture.
  TConfirmationAnswer AskConfirmation(const TConfirmation& question) override;
  bool StopRequested() override { return run_.StopRequested(); }
  // TShowProgress, TReportFile and THideProgress drive the progress window
  // (its ShowProgress, ReportFile and HideProgress); the other events show
  // in the report at the run's end.
  void Report(const TRunEvent& event) override;

 private:
  QWidget& window_;
  TProgressForm& progress_;
  const TBackgroundRun& run_;
};

}  // namespace quorvel::ui
