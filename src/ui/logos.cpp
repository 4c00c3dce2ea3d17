/*
 * Draws the logos with vector shapes and text, so they can be made at whatever scale is asked for.
 * Each public function has Canvas make a white pixmap and start the caller's painter on it, then
 * draws in design units and ends the painter before handing the pixmap back. Pen, brush and font
 * stay set on that shared painter from one step to the next, so the order of calls matters.
 */
#include "ui/logos.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/controls.h"

namespace quorvel::ui {
namespace {

const QColor kGrey(128, 128, 128);

QPixmap Canvas(int width, int height, double scale, QPainter& painter) {
  // In the screen's own pixels, so that a scaled screen shows them sharp.
  const qreal pixelRatio = qGuiApp->devicePixelRatio();
  // The bitmap carries both factors: scale 1.5 at a device pixel ratio of 2 asks Scaled for a
  // factor of 3.
  QPixmap picture(Scaled(width, scale * pixelRatio), Scaled(height, scale * pixelRatio));
  // Must precede begin: the painter then applies the ratio itself, and the scale call below adds
  // only the layout's factor.
  picture.setDevicePixelRatio(pixelRatio);
  // A new pixmap's content is undefined until filled.
  picture.fill(Qt::white);
  painter.begin(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  return picture;
}

// Every position is a fraction of frame, so one drawing fits all sizes. It leaves a dark pen and
// no brush behind; text drawn afterwards needs its own pen.
void DrawLandscape(QPainter& painter, const QRectF& frame) {
  painter.setPen(Qt::NoPen);
  QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(190, 220, 245));
  painter.fillRect(frame, sky);
  painter.setBrush(QColor(250, 200, 40));
  // Both radii come from the height, which keeps the sun round in a wide frame: 42 high gives
  // 5.88.
  painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.3),
                      frame.height() * 0.14, frame.height() * 0.14);
  QPainterPath hills;
  hills.moveTo(frame.bottomLeft());
  hills.lineTo(frame.left(), frame.top() + frame.height() * 0.7);
  hills.lineTo(frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.35);
  hills.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.65);
  hills.lineTo(frame.left() + frame.width() * 0.8, frame.top() + frame.height() * 0.5);
  hills.lineTo(frame.right(), frame.top() + frame.height() * 0.7);
  hills.lineTo(frame.bottomRight());
  hills.closeSubpath();
  painter.setBrush(QColor(60, 140, 70));
  painter.drawPath(hills);
  // Without this the outline's rectangle would be filled green over the picture.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  painter.drawRect(frame);
}

}  // namespace

QPixmap MakerLogo(double scale) {
  QPainter painter;
  QPixmap picture = Canvas(192, 71, scale, painter);
  DrawLandscape(painter, QRectF(6, 8, 56, 42));
  // Lies wholly inside the first landscape, so it must be drawn second.
  DrawLandscape(painter, QRectF(18, 20, 34, 26));
  QFont title(QStringLiteral("DejaVu Sans"));
  // Pixel sizes are in design units here and grow with the painter's scale.
  title.setPixelSize(26);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(20, 60, 130));
  painter.drawText(QRectF(70, 4, 122, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
  QFont line(QStringLiteral("DejaVu Sans"));
  line.setPixelSize(10);
  painter.setFont(line);
  painter.setPen(kGrey);
  painter.drawText(QRectF(71, 36, 121, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("pictures made small"));
  painter.end();
  return picture;
}

QPixmap SecondLogo(double scale) {
  QPainter painter;
  QPixmap picture = Canvas(72, 54, scale, painter);
  DrawLandscape(painter, QRectF(4, 4, 64, 46));
  painter.end();
  return picture;
}

QPixmap ThirdLogo(double scale) {
  QPainter painter;
  QPixmap picture = Canvas(194, 26, scale, painter);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(20, 60, 130));
  painter.drawText(QRectF(2, 0, 190, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("JPEG batch resizer"));
  painter.end();
  return picture;
}

}  // namespace quorvel::ui
