#pragma once
// The small controls the two windows are built from, each with the
// behaviour of the control the windows were designed with.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace quorvel::ui {

// Layout sizes are pixels at 96 dots per inch; LayoutScale() is the factor for the
// primary screen (its logical dots per inch / 96, on top of whatever device
// pixel ratio Qt already applies).
double LayoutScale();
int Scaled(int pixels96, double scale);
void Place(QWidget* widget, int left, int top, int width, int height, double scale);

// "MS Sans Serif" at the given text height. Where that face is missing the
// fallback's pixel size is chosen so that its line height is textHeight.
QFont FormFont(int textHeight, bool bold = false);

// A label whose text must fit its designed width: the font is narrowed
// (stretch) until it does, so a wider fallback face does not overrun the
// controls beside it.
void FitLabel(QLabel* label, int width, int height);

// A signed 32-bit decimal: an optional "-" then digits, nothing else.
std::optional<std::int32_t> ParseInt32(const QString& text);

// The integer box: typing accepts digits, and "-" only with the caret at the
// start; other printable characters are refused and Enter is swallowed.
// Clipboard operations are not filtered. Value() is 0 whenever the text is
// not a signed 32-bit integer.
class TIntegerEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int Value READ Value WRITE SetValue)

 public:
  explicit TIntegerEdit(QWidget* parent = nullptr);
  int Value() const;
  // Shows the decimal text; no change (and no textChanged) when it is
  // already the text.
  void SetValue(int value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The quality and size sliders: 0 to 100, arrows move 1, pages move 2, a
// tick every 5 below the track. Position is clamped into the range.
class TTrackBar : public QSlider {
  Q_OBJECT
  Q_PROPERTY(int Position READ value WRITE setValue)

 public:
  explicit TTrackBar(QWidget* parent = nullptr);
};

// A flat button: no frame while idle, a raised frame under the mouse, a
// pressed frame while held. Reached with Tab, not by a click; with the
// focus it shows a dotted frame, and Space or Enter presses it.
class TFlatButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TFlatButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A label that shows its hint as a tooltip once the mouse has rested on it
// for kHintDelayMs, for kHintDurationMs.
class THintLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kHintDelayMs = 500;
  static constexpr int kHintDurationMs = 2500;
  THintLabel(const QString& text, const QString& hint, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void ShowHint();
  QTimer hintTimer_;
  QPoint restPosition_;
};

// A label that reports a left click (press and release over it), or Space
// or Enter once it has the focus (by Tab only), which it shows with a dotted
// frame.
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
};

// A label whose text follows the user's choices: elided in the middle to
// its width, as a long folder name would otherwise run past it; the whole
// text is its accessible name.
class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  void SetFullText(const QString& text);
  QString FullText() const { return fullText_; }
  // Shows the text elided for the label's width and font as they are now.
  void Elide();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString fullText_;
};

// The name a screen reader says of a number box, and of the text field in
// it, which has the focus.
void NameNumberBox(QAbstractSpinBox& box, const QString& name);

// A filled rectangle without outline.
QWidget* MakeShape(const QString& name, const QColor& fill, QWidget* parent);

}  // namespace quorvel::ui
