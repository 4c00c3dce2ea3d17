#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ui/window_placement.h"

namespace quorvel::ui {
namespace {

// A window's client area and the frame its window manager drew around it,
// as measured (Xvfb, 1024 x 768, window 510 x 580): the stored "NormPos" is
// the frame, and restoring it must bring the client area back where it was.
struct FrameCase {
  const char* name;
  QRect client;
  QMargins frame;  // left, top (caption), right, bottom
  const char* normPos;
};
const FrameCase kFrameCases[] = {
    // _NET_FRAME_EXTENTS of openbox 3.6 with the theme named.
    {"OpenboxClearlooks", {101, 70, 510, 580}, {1, 20, 1, 1}, "100,50,612,651"},
    {"OpenboxOnyx", {102, 69, 510, 580}, {2, 19, 2, 2}, "100,50,614,651"},
    {"OpenboxBear2", {101, 72, 510, 580}, {1, 22, 1, 1}, "100,50,612,653"},
    {"OpenboxOrang", {101, 66, 510, 580}, {1, 16, 1, 1}, "100,50,612,647"},
    // Qt's offscreen platform draws a 2-pixel frame; a frameless window has none.
    {"QtOffscreen", {263, 128, 510, 580}, {2, 2, 2, 2}, "261,126,775,710"},
    {"NoFrame", {261, 126, 510, 580}, {0, 0, 0, 0}, "261,126,771,706"},
    // Dragged partly off the top left of the screen.
    {"FrameAboveTheScreen", {-5, 10, 510, 580}, {1, 20, 1, 1}, "-6,-10,506,591"},
    // The layout at 144 dots per inch.
    {"Scaled150Percent", {101, 70, 765, 870}, {1, 20, 1, 1}, "100,50,867,941"},
};

void PrintTo(const FrameCase& row, std::ostream* out) { *out << row.name; }

class FrameSums : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameSums, NormalPositionIsTheFrameAndGivesTheClientAreaBack) {
  const FrameCase& row = GetParam();
  const QRect frame = FrameRect(row.client, row.frame);
  EXPECT_EQ(FrameMargins(row.client, frame), row.frame);
  EXPECT_EQ(RectText(frame), QString::fromLatin1(row.normPos));
  const QRect restored = RectOfText(QString::fromLatin1(row.normPos), QRect());
  EXPECT_EQ(restored, frame);
  EXPECT_EQ(restored.marginsRemoved(row.frame), row.client) << "the window creeps by its frame on every restart";
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameSums, testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame whose caption bar could not be grabbed is moved onto the screen's
// available area (here 1280 x 800 below a 30-pixel panel).
TEST(CaptionReachable, KeepsAGrabbableFrameAndMovesTheOthersOntoTheScreen) {
  const QRect available(0, 30, 1280, 770);
  struct Case {
    const char* name;
    QRect frame;
    QPoint want;
  };
  const Case cases[] = {
      {"Inside", {100, 50, 512, 601}, {100, 50}},
      {"PartlyOffTheRightAndBottom", {1000, 600, 512, 601}, {1000, 600}},
      {"CaptionJustGrabbableLeft", {-472, 50, 512, 601}, {-472, 50}},
      {"CaptionUnderThePanel", {100, 20, 512, 601}, {100, 30}},
      {"AboveTheScreen", {0, -200, 512, 601}, {0, 30}},
      {"FarOffTheLeft", {-500, 50, 512, 601}, {0, 50}},
      {"OffTheRight", {1250, 50, 512, 601}, {768, 50}},
      {"BelowTheBottom", {100, 780, 512, 601}, {100, 199}},
      {"TallerThanTheScreen", {300, -400, 1022, 1171}, {258, 30}},
      {"LargerThanTheScreen", {300, -400, 1400, 1171}, {0, 30}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionReachable(c.frame, available), QRect(c.want, c.frame.size())) << c.name;
  }
}

TEST(PositionText, MissingOrUnreadableWordsTakeTheWindowsOwn) {
  const QRect window(261, 126, 512, 601);
  EXPECT_EQ(RectOfText(QStringLiteral("100, 50"), window), QRect(100, 50, 261 + 512 - 100, 126 + 601 - 50));
  EXPECT_EQ(RectOfText(QStringLiteral(" ,,abc,7"), window).topLeft(), QPoint(261, 7)) << "leading separators skipped";
  EXPECT_EQ(RectOfText(QString(), window), window);
  EXPECT_EQ(PositionWords(QStringLiteral("1 ,, 2,3  4")), (QStringList{"1", "2", "3", "4"}));
}

// A stored or designed position on a smaller screen: the frame is moved in
// as far as it must, and no further.
TEST(FrameOnScreen, MovesInAsLittleAsItTakes) {
  const QRect screen(0, 0, 640, 400);
  EXPECT_EQ(MovedInside(QRect(261, 126, 344, 200), screen), QRect(261, 126, 344, 200)) << "inside: stays";
  EXPECT_EQ(MovedInside(QRect(261, 126, 344, 400), screen), QRect(261, 0, 344, 400)) << "past the bottom";
  EXPECT_EQ(MovedInside(QRect(400, 126, 344, 200), screen), QRect(296, 126, 344, 200)) << "past the right";
  EXPECT_EQ(MovedInside(QRect(-30, -5, 344, 200), screen), QRect(0, 0, 344, 200)) << "above and left";
  EXPECT_EQ(MovedInside(QRect(100, 50, 700, 500), screen), QRect(0, 0, 700, 500)) << "larger: its corner inside";
  // A second screen beside the first.
  EXPECT_EQ(MovedInside(QRect(1900, 700, 514, 611), QRect(1280, 0, 1920, 1080)), QRect(1900, 469, 514, 611));
}

TEST(ShowCommand, StoredCodesRestoreTheirState) {
  const std::optional<TWindowShow> want[] = {
      std::nullopt, wsNormal,     wsMinimized,  wsMaximized, std::nullopt,
      wsNormal,     wsMinimized,  wsMinimized,  std::nullopt, wsNormal,
  };
  for (int code = scHide; code <= scRestore; ++code) EXPECT_EQ(WindowShowOf(code), want[code]) << code;
  EXPECT_EQ(WindowShowOf(-1), std::nullopt);
  EXPECT_EQ(WindowShowOf(10), std::nullopt);

  EXPECT_EQ(ShowCommandOf(false, false, false), scHide);
  EXPECT_EQ(ShowCommandOf(true, false, false), scShowNormal);
  EXPECT_EQ(ShowCommandOf(true, true, true), scShowMinimized) << "minimised from maximised";
  EXPECT_EQ(ShowCommandOf(true, false, true), scShowMaximized);
}

}  // namespace
}  // namespace quorvel::ui
