#pragma once
// Windows kept within the screen they are on: the room a window's client
// area has there, a window's frame kept inside it, and dialogs whose
// content scrolls where the screen is smaller than the content, their
// buttons always in view.

#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QVBoxLayout>

class QDialogButtonBox;
class QScreen;

namespace quorvel::ui {

// The frame the window system gives window or, until it has framed it,
// the frame it most likely will: that of its parent's window or of another
// window already framed, else a common caption bar and border.
QMargins ExpectedFrameMargins(const QWidget& window);

// Whether a window may have been framed, or framed anew, by the time it
// gets event. The window system frames a window some time after it is
// shown, in steps (a caption first, a border later), and tells Qt with no
// event of its own: a window fitted to its screen looks again whether its
// frame is still the one it reckoned with (ExpectedFrameMargins) on these.
bool MayBringFrame(const QEvent& event);

// The screen window is on or will be on: its own once it has a platform
// window, else its parent's, else the one at its position, else the primary.
QScreen* ScreenOf(const QWidget& window);

// The client area window's screen leaves it: the screen's available area
// (without the desktop's panels) less the frame, in screen coordinates.
QRect ClientRoom(const QWidget& window);

// The layout scale at which a design's pixels are the device's own on
// window's screen (1 / its device pixel ratio): texts are never made
// smaller than that.
double SmallestScale(const QWidget& window);

// Moves window so that its frame lies inside its screen's available area
// (MovedInside); a frame larger than that area keeps its top-left corner
// inside it.
void KeepFrameOnScreen(QWidget& window);

// A scroll area that asks for its whole content (QScrollArea asks for at
// most 36 x 24 lines of text), laid out to the area's width, on the
// window's background.
class TFittingScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit TFittingScrollArea(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// A dialog whose content lies in a TFittingScrollArea above its buttons: it
// opens at its content's size where the screen holds that, otherwise at
// the screen's room, the content scrolling and the buttons in view.
class TFittingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFittingDialog(QWidget* parent = nullptr);

  // Where the dialog's controls go.
  QVBoxLayout& ContentLayout() { return *contentLayout_; }
  // Puts buttons below the content.
  void SetButtons(QDialogButtonBox* buttons);
  // Sizes the dialog as its content and its screen's room say, and keeps
  // its frame inside the screen; also done each time the dialog is shown,
  // and once the window system has framed it.
  void FitToScreen();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TFittingScrollArea* scrollArea_;
  QVBoxLayout* contentLayout_;
  QMargins fittedFrame_;  // the frame the last fit reckoned with
};

}  // namespace quorvel::ui
