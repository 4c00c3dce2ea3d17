#pragma once
// Where every component of the main window lies and how it is lettered: the
// window's layout as data, in one table, and the one computation that fits
// it to a screen at that screen's scale.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <span>

namespace quorvel::ui {

// The fonts of the layout: "MS Sans Serif" at 12 points (text height 20
// pixels at 96 dots per inch) or, small, at 8 points (13 pixels).
enum TLayoutFont {
  lfInherited,  // the window's: normal
  lfNormal,
  lfNormalUnderlined,
  lfBold,
  lfSmall,
  lfSmallBold,
  lfSmallUnderlined,
};

// One component's place: pixels at 96 dots per inch, relative to its
// parent's client area.
struct TLayoutRow {
  const char* name;  // the component's object name
  int left, top, width, height;
  TLayoutFont font = lfInherited;
  const char* parent = nullptr;  // the panel it lies in; nullptr: the window
  // A shape, picture or panel: it may reach past the window's edge and lie
  // under or over others, as designed. Controls and texts never do.
  bool decoration = false;
  // A picture's content, drawn for a scale (logos.h).
  QPixmap (*picture)(double scale) = nullptr;
};

// The client area the table is laid out in, at 96 dots per inch.
inline constexpr QSize kMainFormSize{510, 580};

// Every component, in the order they are made (later ones lie on top where
// they overlap).
std::span<const TLayoutRow> MainFormLayout();

// row's rectangle in its parent at scale. Its edges are scaled and rounded,
// not its sizes, so that components that only touch at 96 dots per inch
// never overlap at another scale.
QRect PlacedRect(const TLayoutRow& row, double scale);

// How the main window fits a screen.
struct TMainFormFit {
  double scale;   // of the layout: every place, font and logo
  QSize content;  // the designed client area at that scale
  QSize client;   // the window's client area: content, or less, scrolled
  friend bool operator==(const TMainFormFit&, const TMainFormFit&) = default;
};

// The one computation of the window's size. screenScale: the screen's (its
// dots per inch / 96); smallestScale: the scale of the design's own pixels
// on the device (1 / its device pixel ratio), below which no text is made
// smaller; room: the client area the screen leaves a window (its available
// area less the frame); scrollBar: a scroll bar's thickness.
//  - Where the layout at screenScale fits room, it is that, unscrolled.
//  - Otherwise at the largest scale that fits room, if that is no smaller
//    than smallestScale (nor larger than screenScale).
//  - Otherwise at the smaller of screenScale and smallestScale, in a client
//    area of at most room that scrolls, with room for the scroll bars it
//    needs.
TMainFormFit FitMainForm(double screenScale, double smallestScale, QSize room, int scrollBar);

// Gives every component of the table below content its place, font and
// picture at scale (found by object name; every one must exist), narrows
// each fixed text label's font until its text fits its width (FitLabel),
// and gives content the designed size at scale.
void PlaceMainForm(QWidget& content, double scale);

}  // namespace quorvel::ui
