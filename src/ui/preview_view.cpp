/*
 * Draws a picture in a pane at a zoom and centre kept in a TPreviewZoom that several panes can
 * share, and turns drags and wheel turns into changes of that state. SetPicture or SetMessage
 * decides what a pane shows; painting, dragging and zooming all find the picture through
 * PictureRect, which rests on Scale and Clamped. The mouse handlers move nothing themselves: they
 * set the zoom or centre, and its Changed signal repaints each view connected to it. The stored
 * centre is clamped again at each use, since the pane may have another size by then.
 */
#include "ui/preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>

#include "ui/controls.h"

namespace quorvel::ui {
namespace {

// Copies stop halving at this many pixels on the longer side.
constexpr int kSmallestCopy = 256;
// The 0 for Fit must stay first and the rest ascending: wheelEvent leaves out the first entry and
// takes the first match from either end.
constexpr std::array<double, 8> kZoomSteps{0, 0.125, 0.25, 0.5, 1, 2, 4, 8};
// The ground around a picture, the window's grey of its rules.
const QColor kGround(128, 128, 128);

// One side of the centre kept so that the picture covers the pane along
// it: shown is the picture's length on the screen, pane the pane's.
double ClampedSide(double centre, double shown, double pane) {
  // A picture 1000 long in a pane of 400 gives half = 0.2, so the centre stays within 0.2 to 0.8
  // and no ground shows at the ends. The early return centres a smaller picture, and keeps clamp's
  // lower bound from passing its upper one.
  if (shown <= pane) return 0.5;
  const double half = pane / 2 / shown;
  return std::clamp(centre, half, 1 - half);
}

}  // namespace

TShownPicture TShownPicture::Of(const Bitmap& picture) {
  TShownPicture shown;
  if (picture.Empty()) return shown;
  QImage full(picture.Width(), picture.Height(), QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image, so it is turned into an exception before
  // scanLine is written through.
  if (full.isNull()) throw std::bad_alloc();
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* bgr = picture.ScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(full.scanLine(y));
    // The source has three bytes a pixel, blue first. The row pointer is fetched anew for each y,
    // so padding at the end of a row does not matter.
    for (std::int32_t x = 0; x < picture.Width(); ++x, bgr += 3) out[x] = qRgb(bgr[2], bgr[1], bgr[0]);
  }
  shown.levels_.push_back(std::move(full));
  for (;;) {
    // Taken again in each round, because push_back may move the images and leave an older
    // reference dangling.
    const QImage& last = shown.levels_.back();
    // 1000 x 600 gets copies of 500 x 300 and 250 x 150, then stops as 250 is within 256. A
    // picture one pixel high stops at once, however wide. Halves are rounded up, so no side
    // reaches 0.
    if (std::max(last.width(), last.height()) <= kSmallestCopy || std::min(last.width(), last.height()) < 2) break;
    shown.levels_.push_back(last.scaled((last.width() + 1) / 2, (last.height() + 1) / 2, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation));
  }
  return shown;
}

// Searches from the smallest copy up: with widths 1000, 500 and 250, a width of 300 takes the 500
// copy and 1200 falls back to the 1000 one. There must be at least one level, so paintEvent asks
// Empty() first.
const QImage& TShownPicture::AtLeast(double width) const {
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    if (level->width() >= width) return *level;
  }
  return levels_.front();
}

std::span<const double> TPreviewZoom::Steps() { return kZoomSteps; }

void TPreviewZoom::SetZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  emit Changed();
}

void TPreviewZoom::SetCentre(QPointF centre) {
  if (centre == centre_) return;
  centre_ = centre;
  emit Changed();
}

TPreviewView::TPreviewView(TPreviewZoom& zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::OpenHandCursor);
  // The view keeps a reference to the zoom, which must outlive it.
  connect(&zoom_, &TPreviewZoom::Changed, this, qOverload<>(&QWidget::update));
}

void TPreviewView::SetPicture(TShownPicture picture, QSize reference) {
  picture_ = std::move(picture);
  reference_ = reference;
  message_.clear();
  update();
}

void TPreviewView::SetMessage(const QString& text) {
  picture_ = TShownPicture();
  message_ = text;
  update();
}

QSize TPreviewView::sizeHint() const {
  const double scale = LayoutScale();
  return {Scaled(420, scale), Scaled(320, scale)};
}

QSize TPreviewView::minimumSizeHint() const {
  const double scale = LayoutScale();
  return {Scaled(120, scale), Scaled(90, scale)};
}

double TPreviewView::Scale() const {
  if (reference_.isEmpty()) return 0;
  // Device pixels are turned into logical ones: zoom 1 on a screen of ratio 2 is a scale of 0.5.
  if (zoom_.Zoom() > 0) return zoom_.Zoom() / devicePixelRatioF();
  // Fit takes the tighter side: 1000 x 600 in a pane of 400 x 300 gives 0.4 and 0.5, so 0.4 is
  // used.
  return std::min(static_cast<double>(width()) / reference_.width(),
                  static_cast<double>(height()) / reference_.height());
}

QPointF TPreviewView::Clamped(QPointF centre) const {
  const double scale = Scale();
  return {ClampedSide(centre.x(), reference_.width() * scale, width()),
          ClampedSide(centre.y(), reference_.height() * scale, height())};
}

QRectF TPreviewView::PictureRect() const {
  if (reference_.isEmpty()) return {};
  const QSizeF shown = QSizeF(reference_) * Scale();
  const QPointF centre = Clamped(zoom_.Centre());
  // Places the centre's point at the pane's middle: shown 1000 wide in a pane of 400 with centre
  // 0.5, the left edge is at 200 - 500 = -300.
  return {QPointF(width() / 2.0 - centre.x() * shown.width(), height() / 2.0 - centre.y() * shown.height()), shown};
}

void TPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kGround);
  if (!message_.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  if (picture_.Empty()) return;
  const QRectF target = PictureRect();
  const QRectF visible = target.intersected(QRectF(rect()));
  if (visible.isEmpty()) return;
  // The copy is chosen by device pixels, so a high-density screen gets a finer one.
  const QImage& image = picture_.AtLeast(target.width() * devicePixelRatioF());
  const double toImage = image.width() / target.width();
  const QRectF source((visible.topLeft() - target.topLeft()) * toImage, visible.size() * toImage);
  // Enlarged, each pixel shows as the square it is, so that what the
  // encoding did is seen; made smaller, the pixels are blended.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, toImage > devicePixelRatioF());
  painter.drawImage(visible, image, source);
}

void TPreviewView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragFrom_ = event->position().toPoint();
  // Starts from the centre as this pane shows it; an unclamped one could make the picture jump or
  // lag at the first move.
  dragCentre_ = Clamped(zoom_.Centre());
  setCursor(Qt::ClosedHandCursor);
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
  const QRectF shown = PictureRect();
  if (!dragging_ || shown.isEmpty()) return QWidget::mouseMoveEvent(event);
  const QPointF moved = event->position() - QPointF(dragFrom_);
  // Measured from the press, not from the last move, so clamping on the way adds up no error. The
  // picture follows the mouse, hence the minus: 100 to the right on a width of 1000 takes the
  // centre from 0.5 to 0.4.
  zoom_.SetCentre(Clamped(dragCentre_ - QPointF(moved.x() / shown.width(), moved.y() / shown.height())));
}

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

void TPreviewView::wheelEvent(QWheelEvent* event) {
  const QRectF before = PictureRect();
  if (before.isEmpty() || event->angleDelta().y() == 0) return QWidget::wheelEvent(event);
  const double ratio = devicePixelRatioF();
  const double now = Scale() * ratio;  // the zoom shown, Fit too
  double zoom = zoom_.Zoom();
  if (event->angleDelta().y() > 0) {
    // The factor 1.0001 keeps rounding in the computed zoom from choosing the present step again.
    const auto larger =
        std::find_if(kZoomSteps.begin() + 1, kZoomSteps.end(), [&](double step) { return step > now * 1.0001; });
    if (larger == kZoomSteps.end()) return;
    zoom = *larger;
  } else {
    const auto smaller =
        std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend() - 1, [&](double step) { return step < now / 1.0001; });
    // Smaller than the whole picture in the pane: the whole picture.
    const double fit = std::min(static_cast<double>(width()) / reference_.width(),
                                static_cast<double>(height()) / reference_.height()) * ratio;
    // With Fit at 0.4, a turn down from 0.5 finds 0.25, which is below Fit, so zoom becomes 0.
    zoom = smaller == kZoomSteps.rend() - 1 || *smaller <= fit ? 0 : *smaller;
  }
  // The point under the mouse stays under it.
  const QPointF mouse = event->position();
  const QPointF under((mouse.x() - before.left()) / before.width(), (mouse.y() - before.top()) / before.height());
  // Must come after before and under are taken at the old zoom, and ahead of Scale() and Clamped()
  // below, which read the new one.
  zoom_.SetZoom(zoom);
  const QSizeF after = QSizeF(reference_) * Scale();
  zoom_.SetCentre(Clamped(under - QPointF((mouse.x() - width() / 2.0) / after.width(),
                                          (mouse.y() - height() / 2.0) / after.height())));
  event->accept();
}

}  // namespace quorvel::ui
