#pragma once
// The parts of a Windows placement record that the settings store keeps, and
// the sums between a window's frame and its client area. Pure functions: the
// store applies them to a real window.

#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::ui {

// The show commands of a placement record ("ShowCmd"), numbered as Windows
// numbers them.
enum TShowCommand : int {
  scHide = 0,
  scShowNormal = 1,
  scShowMinimized = 2,
  scShowMaximized = 3,
  scShowNoActivate = 4,
  scShow = 5,
  scMinimize = 6,
  scShowMinNoActive = 7,
  scShowNA = 8,
  scRestore = 9,
};

enum TWindowShow { wsNormal, wsMinimized, wsMaximized };

// The state a stored show command restores; nullopt for a code that keeps
// the window's state (0, 4, 8 and anything unknown).
std::optional<TWindowShow> WindowShowOf(int showCommand);

// The show command a save writes: scHide for a window not shown, else by
// state, minimised winning over maximised.
TShowCommand ShowCommandOf(bool visible, bool minimized, bool maximized);

// How far the frame reaches beyond the client area on each side (left,
// top, right, bottom): the caption bar is in top. Both are screen
// rectangles.
QMargins FrameMargins(const QRect& client, const QRect& frame);
// The frame around a client rectangle.
QRect FrameRect(const QRect& client, const QMargins& margins);

// The frame where its caption bar can be grabbed on available (a screen's
// area without panels): frame itself when its top edge lies on available
// and at least kGrabbablePixels of it across; otherwise moved inside
// available, or, where it is larger, to available's top left. A position
// stored on another screen, at another scale or dragged past an edge must
// not leave a window that cannot be moved back.
inline constexpr int kGrabbablePixels = 40;
QRect CaptionReachable(const QRect& frame, const QRect& available);

// frame moved, as little as it takes, to lie inside area; a frame larger
// than area keeps its top-left corner inside it.
QRect MovedInside(const QRect& frame, const QRect& area);

// Position texts: words separated by runs of blanks and commas, leading
// separators skipped ("100, 50" has two words).
QStringList PositionWords(const QString& text);
// "left,top,right,bottom" of a rectangle, right and bottom exclusive as in
// a Windows RECT: a 512 x 601 frame at (99, 30) is "99,30,611,631".
QString RectText(const QRect& rect);
// The inverse of RectText. A missing or unreadable word takes the word of
// fallback's text.
QRect RectOfText(const QString& text, const QRect& fallback);

}  // namespace quorvel::ui
