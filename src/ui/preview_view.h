#pragma once
// The panes of the preview: each shows one picture (the original, or the
// output as the run would write it) at the place and scale both share, so
// that the same part of the picture lies at the same spot in each; a drag
// in one pans both, the wheel zooms both.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include <span>
#include <vector>

#include "core/bitmap.h"

namespace quorvel::ui {

// A picture ready to be drawn at any size with no work worth the name on
// the window's thread: made once (off it) with copies of half the sides,
// then of half those, down to a small one, so that a smaller drawing takes
// the copy just above its size.
class TShownPicture {
 public:
  TShownPicture() = default;
  // The 24-bit picture's copies; throws std::bad_alloc.
  static TShownPicture Of(const Bitmap& picture);

  bool Empty() const { return levels_.empty(); }
  // The picture's own sides.
  QSize Size() const { return Empty() ? QSize() : levels_.front().size(); }
  // The whole picture, pixel for pixel.
  const QImage& Full() const { return levels_.front(); }
  // The smallest copy with at least width pixels across (the whole picture
  // when none is that small).
  const QImage& AtLeast(double width) const;

 private:
  std::vector<QImage> levels_;  // the whole picture first, each next half as large
};

// The zoom and the place both panes show.
class TPreviewZoom : public QObject {
  Q_OBJECT

 public:
  // The zooms offered: 0 fits the whole picture into the pane; the others
  // are screen pixels (the device's own) per pixel of the output.
  static std::span<const double> Steps();

  explicit TPreviewZoom(QObject* parent = nullptr) : QObject(parent) {}
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // The point of the picture at the panes' centre, as fractions of its
  // sides (0.5, 0.5: its middle).
  QPointF Centre() const { return centre_; }
  void SetCentre(QPointF centre);

 signals:
  void Changed();

 private:
  double zoom_ = 0;
  QPointF centre_{0.5, 0.5};
};

class TPreviewView : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewView(TPreviewZoom& zoom, QWidget* parent = nullptr);

  // Shows picture, which covers the same place as a picture of reference's
  // sides, in whose pixels the zoom counts (the output's, so that 100 % is
  // the output as a viewer shows it).
  void SetPicture(TShownPicture picture, QSize reference);
  // Shows text in place of a picture.
  void SetMessage(const QString& text);
  const TShownPicture& Picture() const { return picture_; }
  QString Message() const { return message_; }

  // Where the picture lies in the pane at the shared zoom and place: the
  // same rectangle in every pane of the same size. Empty without a
  // reference.
  QRectF PictureRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Logical pixels per pixel of the reference at the zoom.
  double Scale() const;
  // The centre kept where the picture covers the pane, when it is larger.
  QPointF Clamped(QPointF centre) const;

  TPreviewZoom& zoom_;
  TShownPicture picture_;
  QSize reference_;
  QString message_;
  QPoint dragFrom_;
  QPointF dragCentre_;
  bool dragging_ = false;
};

}  // namespace quorvel::ui
