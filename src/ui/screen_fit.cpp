#include "ui/screen_fit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

#include <cmath>
#include <optional>

#include "ui/window_placement.h"

namespace quorvel::ui {
namespace {

// Until a window is framed: a caption bar and a thin border, on the large
// side, so that the first guess leaves the frame inside the screen.
constexpr QMargins kFrameGuess(4, 30, 4, 4);

std::optional<QMargins> FrameOf(const QWidget& window) {
  if (!window.isWindow() || !window.isVisible()) return std::nullopt;
  const QMargins margins = FrameMargins(window.geometry(), window.frameGeometry());
  if (margins.isNull()) return std::nullopt;  // not framed yet
  return margins;
}

}  // namespace

QMargins ExpectedFrameMargins(const QWidget& window) {
  if (const auto own = FrameOf(window)) return *own;
  if (const QWidget* parent = window.parentWidget()) {
    if (const auto parents = FrameOf(*parent->window())) return *parents;
  }
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == &window || (other->windowFlags() & Qt::WindowType_Mask) == Qt::Tool) continue;
    if (const auto others = FrameOf(*other)) return *others;
  }
  return kFrameGuess;
}

bool MayBringFrame(const QEvent& event) {
  switch (event.type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint:
      return true;
    default:
      return false;
  }
}

QScreen* ScreenOf(const QWidget& window) {
  if (const QWindow* handle = window.windowHandle(); handle != nullptr && handle->screen() != nullptr) {
    return handle->screen();
  }
  if (const QWidget* parent = window.parentWidget()) return ScreenOf(*parent->window());
  if (QScreen* at = QGuiApplication::screenAt(window.pos())) return at;
  return QGuiApplication::primaryScreen();
}

QRect ClientRoom(const QWidget& window) {
  const QScreen* screen = ScreenOf(window);
  QRect room = screen->availableGeometry().marginsRemoved(ExpectedFrameMargins(window));
  // At a fractional device pixel ratio (150 %) the frame, counted in the
  // device's pixels, and Qt's pixels round apart: a pixel is kept back.
  const qreal ratio = screen->devicePixelRatio();
  if (ratio != std::floor(ratio)) room.adjust(0, 0, -1, -1);
  return room;
}

double SmallestScale(const QWidget& window) { return 1.0 / ScreenOf(window)->devicePixelRatio(); }

void KeepFrameOnScreen(QWidget& window) {
  const QRect available = ScreenOf(window)->availableGeometry();
  const QMargins margins = ExpectedFrameMargins(window);
  // Before its platform window exists a window's position is its frame's
  // (see TFormStorage::Restore); after, its client area's.
  if (!window.testAttribute(Qt::WA_WState_Created)) {
    const QRect frame(window.pos(), window.size().grownBy(margins));
    window.move(MovedInside(frame, available).topLeft());
    return;
  }
  const QRect frame = FrameRect(window.geometry(), margins);
  const QRect moved = MovedInside(frame, available);
  if (moved != frame) window.setGeometry(moved.marginsRemoved(margins));
}

TFittingScrollArea::TFittingScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // Tab goes through the content, which the area scrolls into view.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setBackgroundRole(QPalette::Window);
}

QSize TFittingScrollArea::sizeHint() const {
  const QWidget* content = widget();
  if (content == nullptr) return QScrollArea::sizeHint();
  QSize hint = widgetResizable() ? content->sizeHint().expandedTo(content->minimumSize()) : content->size();
  if (widgetResizable() && content->hasHeightForWidth()) hint.setHeight(content->heightForWidth(hint.width()));
  const int frame = 2 * frameWidth();
  return hint + QSize(frame, frame);
}

TFittingDialog::TFittingDialog(QWidget* parent) : QDialog(parent), scrollArea_(new TFittingScrollArea(this)) {
  auto* content = new QWidget;
  contentLayout_ = new QVBoxLayout(content);
  // A little room between the texts and a scroll bar beside them.
  contentLayout_->setContentsMargins(0, 0, contentLayout_->spacing(), 0);
  scrollArea_->setWidget(content);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scrollArea_, 1);
}

void TFittingDialog::SetButtons(QDialogButtonBox* buttons) { layout()->addWidget(buttons); }

void TFittingDialog::FitToScreen() {
  fittedFrame_ = ExpectedFrameMargins(*this);
  const QSize room = ClientRoom(*this).size();
  // The dialog's layout keeps the area's size hint from before the content
  // changed.
  scrollArea_->updateGeometry();
  QSize wanted = sizeHint();
  // Scrolled up and down, the content wants the scroll bar's width beside
  // it.
  if (wanted.height() > room.height()) wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  resize(wanted.boundedTo(room));
  if (isVisible()) KeepFrameOnScreen(*this);
}

void TFittingDialog::showEvent(QShowEvent* event) {
  // Sized before QDialog places it, which keeps it inside the screen at
  // its size.
  if (!event->spontaneous()) FitToScreen();
  QDialog::showEvent(event);
}

bool TFittingDialog::event(QEvent* event) {
  // A deferred delete (deleteLater, a dialog closed with WA_DeleteOnClose)
  // ends the dialog inside QDialog::event: nothing of it is read after.
  const QPointer<TFittingDialog> alive(this);
  const bool handled = QDialog::event(event);
  if (alive && isVisible() && MayBringFrame(*event) && ExpectedFrameMargins(*this) != fittedFrame_) FitToScreen();
  return handled;
}

}  // namespace quorvel::ui
