#pragma once
// The report at the end of a run, in the words both programs use
// (run_report.h): the summary above, each kind of trouble below with its
// files; the output folder one click away.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "convert/run_record.h"
#include "ui/screen_fit.h"

namespace quorvel::ui {

class TReportForm : public TFittingDialog {
  Q_OBJECT

 public:
  explicit TReportForm(QWidget* parent = nullptr);

  // Fills the window with the report of record and shows it, not modal.
  // The details are hidden when there is nothing to list.
  void ShowReport(const TRunRecord& record);

  // The report as text: the summary, then the details.
  QString Text() const;

  // As wide as the details' longest line, where the screen has room for
  // it, so that no line needs the scroll bar.
  QSize sizeHint() const override;

  QLabel* summaryLabel;           // "SummaryLabel"
  QPlainTextEdit* detailsText;    // "DetailsText"
  QPushButton* openFolderButton;  // "OpenFolderButton"
  QPushButton* copyButton;        // "CopyButton"
  QPushButton* closeButton;       // "CloseButton"

 public slots:
  // The output folder in the desktop's file manager; a failure to start
  // one is shown in the error box.
  void OpenFolder();
  // The report's text to the clipboard.
  void CopyText();

 private:
  QString outputFolder_;
  int longestLine_ = 0;  // of the details, in pixels
};

}  // namespace quorvel::ui
