/*
 * Turns layout sizes given at 96 dots per inch into screen pixels, picks and narrows fonts by
 * measuring them, parses integers, and implements the small Qt controls that use these. A layout
 * takes one factor from LayoutScale and hands it to Place for its widgets. The controls work by
 * overriding Qt event handlers: they deal with their own cases and leave the rest to the Qt base
 * class. What they remember between events is little: a running hint timer, a pending mouse press,
 * and the unshortened text of an elided label.
 */
#include "ui/controls.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <qdrawutil.h>

#include <cmath>

namespace quorvel::ui {

double LayoutScale() {
  // Without a screen, or with a dpi that is not positive, the layout stays at its designed size.
  // 120 dpi gives 1.25.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1.0;
  const double dpi = screen->logicalDotsPerInch();
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Rounds to the nearest pixel, halves away from zero: 13 at 1.5 is 19.5 and becomes 20.
int Scaled(int pixels96, double scale) { return static_cast<int>(std::lround(pixels96 * scale)); }

void Place(QWidget* widget, int left, int top, int width, int height, double scale) {
  widget->setGeometry(Scaled(left, scale), Scaled(top, scale), Scaled(width, scale),
                      Scaled(height, scale));
}

QFont FormFont(int textHeight, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setBold(bold);
  // The original face at 8 and 12 points is 13 and 20 pixels high; a
  // fallback gets the largest pixel size whose line height is no more.
  int pixelSize = textHeight;
  font.setPixelSize(pixelSize);
  // Measures again after each step down, since line height need not follow pixel size evenly. If a
  // fallback is 16 high at 13 pixels and 13 high at 11, a request for 13 ends at 11. The lower
  // bound keeps the pixel size positive, as Qt requires.
  while (pixelSize > 1 && QFontMetrics(font).height() > textHeight) {
    font.setPixelSize(--pixelSize);
  }
  return font;
}

void FitLabel(QLabel* label, int width, int height) {
  // width and height are used as they come, so the caller passes them already scaled.
  label->resize(width, height);
  QFont font = label->font();
  int stretch = 100;
  // Narrows in steps of 2 percent and gives up at 50, so a very long text can still be wider than
  // the label.
  while (stretch > 50 && QFontMetrics(font).horizontalAdvance(label->text()) > width) {
    stretch -= 2;
    font.setStretch(stretch);
  }
  label->setFont(font);
}

std::optional<std::int32_t> ParseInt32(const QString& text) {
  qsizetype pos = 0;
  const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
  if (negative) pos = 1;
  // Refuses both the empty text and a lone "-".
  if (pos == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char16_t c = text[pos].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    magnitude = magnitude * 10 + (c - u'0');
    // Checked after each digit, so that a long text cannot overflow the 64-bit sum. The limit is
    // one above INT32_MAX because "-2147483648" is valid; the same digits without the sign are
    // refused below.
    if (magnitude > 2147483648LL) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// --- TIntegerEdit ------------------------------------------------------------

TIntegerEdit::TIntegerEdit(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setText(QStringLiteral("0"));
}

int TIntegerEdit::Value() const { return ParseInt32(text()).value_or(0); }

void TIntegerEdit::SetValue(int value) {
  const QString newText = QString::number(value);
  // Compares texts, not values: with "007" in the box, SetValue(7) still rewrites it to "7", and
  // SetValue(0) fills an empty box with "0".
  if (newText != text()) setText(newText);
}

void TIntegerEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting the event keeps Enter from travelling on to the parent, where a dialog would press
    // its default button.
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  // Shortcuts, arrows and Backspace carry a modifier, no text or an unprintable character, so they
  // skip the filter and reach QLineEdit.
  if (!command && !typed.isEmpty() && typed[0].isPrint()) {
    // Typing replaces the selection, so the new text lands at the selection's start. With all of
    // "25" selected, "-" is therefore accepted even though the cursor stands at the end.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    for (qsizetype i = 0; i < typed.size(); ++i) {
      const QChar c = typed[i];
      const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
      const bool leadingMinus = c == QLatin1Char('-') && caret == 0 && i == 0;
      if (!digit && !leadingMinus) {
        event->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

// --- TTrackBar ---------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // The range has to come before the value: QSlider starts with a maximum of 99 and would clamp
  // 100 to it.
  setRange(0, 100);
  setValue(100);
  setSingleStep(1);
  setPageStep(2);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(5);
}

// --- TFlatButton -------------------------------------------------------------

namespace {

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Paints straight onto the widget, so call it only from that widget's paintEvent and with no other
// painter active on it. The rectangle is one pixel smaller each way because drawRect with a
// 1-pixel pen reaches one pixel past the given width and height.
void DrawFocusFrame(QWidget* widget) {
  if (!widget->hasFocus()) return;
  QPainter painter(widget);
  painter.setPen(QPen(widget->palette().color(QPalette::WindowText), 1, Qt::DotLine));
  painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}

}  // namespace

TFlatButton::TFlatButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void TFlatButton::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event) && !event->isAutoRepeat()) {
    // Shows the button pressed for a moment and then clicks it, so clicked arrives after this
    // handler has returned. Auto-repeats of a held Enter do not come this way.
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

QSize TFlatButton::sizeHint() const {
  // Leaves 8 pixels left and right of the centred text and 6 above and below.
  return QFontMetrics(font()).size(Qt::TextShowMnemonic, text()) + QSize(16, 12);
}

void TFlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (isDown()) {
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
  } else if (underMouse() && isEnabled()) {
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  // The text moves one pixel right and down with the sunken frame, which makes the button look
  // pushed in.
  const QRect textRect = isDown() ? rect().translated(1, 1) : rect();
  painter.drawText(textRect, Qt::AlignCenter, text());
  // Ended by hand because DrawFocusFrame opens its own painter, and a widget takes only one at a
  // time.
  painter.end();
  DrawFocusFrame(this);
}

bool TFlatButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
      // The raised frame depends on underMouse(), so the button must be repainted whenever the
      // pointer comes or goes.
      update();
      break;
    default:
      break;
  }
  return QAbstractButton::event(event);
}

// --- THintLabel --------------------------------------------------------------

THintLabel::THintLabel(const QString& text, const QString& hint, QWidget* parent) : QLabel(text, parent) {
  // The tooltip property keeps the hint readable; Qt's own tooltip timing is
  // replaced by ours, so its ToolTip event is swallowed below.
  setToolTip(hint);
  setToolTipDuration(kHintDurationMs);
  // Without tracking, move events arrive only while a button is held, and the timer below could
  // not tell when the mouse rests.
  setMouseTracking(true);
  hintTimer_.setSingleShot(true);
  hintTimer_.setInterval(kHintDelayMs);
  connect(&hintTimer_, &QTimer::timeout, this, &THintLabel::ShowHint);
}

bool THintLabel::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      return true;
    case QEvent::Enter:
    case QEvent::MouseMove:
      // Starting a running timer restarts it, so the delay counts from the last move: moves at 0
      // and 300 ms show the hint at 800 ms.
      hintTimer_.start();
      break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
      hintTimer_.stop();
      QToolTip::hideText();
      break;
    default:
      break;
  }
  return QLabel::event(event);
}

void THintLabel::ShowHint() {
  QToolTip::showText(QCursor::pos(), toolTip(), this, QRect(), kHintDurationMs);
}

// --- TClickLabel -------------------------------------------------------------

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFocusPolicy(Qt::TabFocus);
}

void TClickLabel::keyPressEvent(QKeyEvent* event) {
  if ((IsEnter(event) || event->key() == Qt::Key_Space) && !event->isAutoRepeat()) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void TClickLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  DrawFocusFrame(this);
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held clears the flag, which cancels the click.
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The label still gets the release when the pointer was dragged off it, hence the test against
  // rect().
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  // Emitted last, when pressed_ is reset and the base class is done, so a slot may open a dialog
  // from here.
  if (click) emit clicked();
}

// --- TElidedLabel -----------------------------------------------------------

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {}

void TElidedLabel::SetFullText(const QString& text) {
  fullText_ = text;
  setAccessibleName(text);
  Elide();
}

// Starts from fullText_ and not from the shown text, so letters cut off earlier come back when the
// label grows.
void TElidedLabel::Elide() { setText(QFontMetrics(font()).elidedText(fullText_, Qt::ElideMiddle, width())); }

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font changes how much text fits even when the width stays the same.
  if (event->type() == QEvent::FontChange) Elide();
}

void NameNumberBox(QAbstractSpinBox& box, const QString& name) {
  box.setAccessibleName(name);
  for (QLineEdit* field : box.findChildren<QLineEdit*>()) field->setAccessibleName(name);
}

// The fill is the palette's Window colour, which Qt paints only because autoFillBackground is on.
// The parent owns the shape; the caller still has to place it.
QWidget* MakeShape(const QString& name, const QColor& fill, QWidget* parent) {
  auto* shape = new QWidget(parent);
  shape->setObjectName(name);
  shape->setAutoFillBackground(true);
  QPalette palette = shape->palette();
  palette.setColor(QPalette::Window, fill);
  shape->setPalette(palette);
  return shape;
}

}  // namespace quorvel::ui
