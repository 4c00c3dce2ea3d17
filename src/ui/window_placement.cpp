/*
 * Turns stored placement values into window states and rectangles and back, by arithmetic on its
 * arguments alone. On the way out, ShowCommandOf and RectText give what a save writes; on the way
 * in, WindowShowOf and RectOfText read it, a bad value giving nullopt or a fallback instead of an
 * error. FrameMargins and FrameRect convert between client area and frame, and CaptionReachable
 * corrects a frame through MovedInside.
 */
#include "ui/window_placement.h"

#include <QRegularExpression>

#include <algorithm>

#include "ui/controls.h"

namespace quorvel::ui {

std::optional<TWindowShow> WindowShowOf(int showCommand) {
  switch (showCommand) {
    case scShowNormal:
    case scShow:
    case scRestore:
      return wsNormal;
    case scShowMinimized:
    case scMinimize:
    case scShowMinNoActive:
      return wsMinimized;
    case scShowMaximized:
      return wsMaximized;
    default:
      return std::nullopt;
  }
}

TShowCommand ShowCommandOf(bool visible, bool minimized, bool maximized) {
  if (!visible) return scHide;
  if (minimized) return scShowMinimized;
  return maximized ? scShowMaximized : scShowNormal;
}

QMargins FrameMargins(const QRect& client, const QRect& frame) {
  // Both rectangles count right() and bottom() as the last pixel inside, so the one-pixel offset
  // cancels. A frame of 512 x 601 at (99, 30) around a client of 496 x 562 at (107, 61) gives 8,
  // 31, 8, 8.
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

QRect FrameRect(const QRect& client, const QMargins& margins) { return client.marginsAdded(margins); }

QRect CaptionReachable(const QRect& frame, const QRect& available) {
  const int right = available.left() + available.width();  // one beyond, as RectText's
  const int bottom = available.top() + available.height();
  // On an area of 1920 x 1040 at (0, 0) a frame may start as far as 1880 across and 1000 down;
  // 1881, 1001 or a top of -1 moves it.
  const bool grabbable = frame.top() >= available.top() && frame.top() + kGrabbablePixels <= bottom &&
                         frame.left() + kGrabbablePixels <= right &&
                         frame.left() + frame.width() >= available.left() + kGrabbablePixels;
  return grabbable ? frame : MovedInside(frame, available);
}

QRect MovedInside(const QRect& frame, const QRect& area) {
  QRect moved = frame;
  // Right and bottom come first so that left and top have the last word. A frame 2000 wide at 50
  // in an area 1920 wide goes to -80, then to 0.
  if (moved.right() > area.right()) moved.moveRight(area.right());
  if (moved.bottom() > area.bottom()) moved.moveBottom(area.bottom());
  if (moved.left() < area.left()) moved.moveLeft(area.left());
  if (moved.top() < area.top()) moved.moveTop(area.top());
  return moved;
}

QStringList PositionWords(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[ ,]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

QString RectText(const QRect& rect) {
  // QRect's right() and bottom() are the last pixel inside; a RECT's lie one
  // beyond it.
  return QStringLiteral("%1,%2,%3,%4")
      .arg(rect.left())
      .arg(rect.top())
      .arg(rect.left() + rect.width())
      .arg(rect.top() + rect.height());
}

QRect RectOfText(const QString& text, const QRect& fallback) {
  const QStringList words = PositionWords(text);
  const auto word = [&words](int index, int otherwise) {
    return index < words.size() ? ParseInt32(words[index]).value_or(otherwise) : otherwise;
  };
  const int left = word(0, fallback.left());
  const int top = word(1, fallback.top());
  // A missing word keeps the fallback's edge, not its size: "100,50" over 512 x 601 at (99, 30)
  // gives right 611 and bottom 631, so 511 x 581.
  const int right = word(2, fallback.left() + fallback.width());
  const int bottom = word(3, fallback.top() + fallback.height());
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace quorvel::ui
