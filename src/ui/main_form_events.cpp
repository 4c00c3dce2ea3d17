// The main window's answers to what happens to it as a window: being shown
// (the settings come back, and saved presets that cannot be read are
// named), being closed (never leaving a run going behind
// it) and having a folder dropped on it.

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/screen_fit.h"
#include "ui/start_folder.h"

namespace quorvel::ui {

void TQuorvelMainForm::setVisible(bool visible) {
  // Restored before the window becomes visible, and the first time before
  // its platform window exists, so that the stored position places the
  // frame (see TFormStorage::Restore); then fitted to the screen the
  // stored position is on.
  if (visible && !isVisible()) {
    settingsStore->OnShow();
    FitToScreen();
  }
  QWidget::setVisible(visible);
  // Over the window, once it is there.
  if (visible) QMetaObject::invokeMethod(this, &TQuorvelMainForm::WarnOfSkippedPresets, Qt::QueuedConnection);
  if (visible && !followsScreen_ && windowHandle() != nullptr) {
    followsScreen_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, &TQuorvelMainForm::FitToScreen);
  }
}

bool TQuorvelMainForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (isVisible() && MayBringFrame(*event) && ExpectedFrameMargins(*this) != fittedFrame_) FitToScreen();
  return handled;
}

void TQuorvelMainForm::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    event->ignore();
    if (closeAfterRun_) return;  // already stopping
    if (!ConfirmationBox(this, QStringLiteral("A conversion is running. Stop it after the pictures in progress "
                                              "and close Quorvel?"))) {
      return;
    }
    // The run may have ended while the question was open: then nothing
    // is left to wait for, and Yes closes now.
    if (run_.Running()) {
      closeAfterRun_ = true;
      progress_.Cancel();
      run_.RequestStop();  // also before the progress shows
      return;
    }
  }
  settingsStore->OnCloseQuery();
  event->accept();
}

void TQuorvelMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!run_.Running() && !DroppedFolder(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TQuorvelMainForm::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(*event->mimeData());
  if (run_.Running() || folder.isEmpty()) return;
  event->acceptProposedAction();
  const QString problem = SelectStartFolder(*folderTree, folder);
  // After the drop has ended: the program it came from waits for its end.
  if (!problem.isEmpty()) {
    QMetaObject::invokeMethod(this, [this, problem] { ErrorBox(this, problem); }, Qt::QueuedConnection);
  }
}

}  // namespace quorvel::ui
