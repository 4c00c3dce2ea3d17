#pragma once
// What the X server says of a window, and real pointer and keyboard input
// sent through it: the truth of the screen, not Qt's own idea of it.

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "ui/window_placement.h"

namespace quorvel::ui {

// What a shell command wrote on stdout and stderr.
inline QString CommandOutput(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
  }
  return QString::fromStdString(output);
}

// What xwininfo says of window, with the options given.
inline QString XWinInfo(const QString& options, WId window) {
  return CommandOutput("xwininfo " + options.toStdString() + " -id " +
                       std::to_string(static_cast<unsigned long>(window)));
}

// The window's title, as the X server has it: xwininfo's first line ends
// in it, quoted, and shows it as UTF-8 under a UTF-8 locale only.
inline QString WindowTitle(WId window) {
  const QString text =
      CommandOutput("LC_ALL=C.UTF-8 xwininfo -id " + std::to_string(static_cast<unsigned long>(window)));
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("xwininfo: Window id: \\S+ \"(.*)\"")).match(text);
  return match.hasMatch() ? match.captured(1) : QString();
}

// The number after label (decimal, or hexadecimal with 0x) in xwininfo's text.
inline std::optional<qulonglong> Field(const QString& text, const QString& label) {
  const QRegularExpressionMatch match =
      QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(":\\s+(-?(0x[0-9a-f]+|\\d+))")).match(text);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = match.captured(1).toLongLong(&ok, 0);
  return ok ? std::optional<qulonglong>(static_cast<qulonglong>(value)) : std::nullopt;
}

// The window's rectangle on the screen, as the X server has it.
inline std::optional<QRect> ScreenRect(WId window) {
  const QString text = XWinInfo(QString(), window);
  const auto left = Field(text, QStringLiteral("Absolute upper-left X"));
  const auto top = Field(text, QStringLiteral("Absolute upper-left Y"));
  const auto width = Field(text, QStringLiteral("Width"));
  const auto height = Field(text, QStringLiteral("Height"));
  if (!left || !top || !width || !height) return std::nullopt;
  return QRect(static_cast<int>(*left), static_cast<int>(*top), static_cast<int>(*width), static_cast<int>(*height));
}

// Whether the X server shows the window: mapped, and its parents too.
inline bool Viewable(WId window) {
  return XWinInfo(QString(), window).contains(QStringLiteral("Map State: IsViewable"));
}
inline bool Viewable(const QWidget& window) { return Viewable(window.winId()); }

// Where on the screen the X server has the centre of widget, in the
// server's pixels (Qt's times the device pixel ratio).
inline std::optional<QPoint> ScreenCentre(const QWidget& widget) {
  const auto window = ScreenRect(widget.window()->winId());
  if (!window) return std::nullopt;
  const QPointF centre = QPointF(widget.mapTo(widget.window(), widget.rect().center())) * widget.devicePixelRatioF();
  return window->topLeft() + centre.toPoint();
}

// Runs xdotool with arguments: input through the X server's test extension,
// as a user's mouse and keyboard give it, or a search among the windows.
// This process's events go on being handled meanwhile, so that its windows
// answer what the input brings (a drag's messages among them). What it
// wrote on stdout; nullopt when it failed or took more than ten seconds.
inline std::optional<QString> XDoToolOutput(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  const bool ended = QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 10000);
  if (!ended) xdotool.kill();
  if (!ended || xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
}
inline bool XDoTool(const QStringList& arguments) { return XDoToolOutput(arguments).has_value(); }

// A left click at point of the screen.
inline bool ClickAt(QPoint point) {
  return XDoTool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                  QStringLiteral("click"), QStringLiteral("1")});
}

// Where the screen shows a window: its client area, and the frame the
// window manager put around it (the client's ancestor just below the root).
struct TOnScreen {
  QRect client;
  QRect frame;
  friend bool operator==(const TOnScreen&, const TOnScreen&) = default;
};

inline void PrintTo(const TOnScreen& screen, std::ostream* out) {
  *out << "frame " << RectText(screen.frame).toStdString() << ", client area " << RectText(screen.client).toStdString();
}

inline std::optional<TOnScreen> OnScreen(WId client) {
  WId frame = client;
  for (int depth = 0; depth < 8; ++depth) {
    const QString tree = XWinInfo(QStringLiteral("-children"), frame);
    const auto root = Field(tree, QStringLiteral("Root window id"));
    const auto parent = Field(tree, QStringLiteral("Parent window id"));
    if (!root || !parent) return std::nullopt;
    if (*parent == *root) break;
    frame = static_cast<WId>(*parent);
  }
  const auto clientRect = ScreenRect(client);
  const auto frameRect = ScreenRect(frame);
  if (!clientRect || !frameRect) return std::nullopt;
  return TOnScreen{*clientRect, *frameRect};
}

inline std::string Describe(const std::optional<TOnScreen>& screen) {
  if (!screen) return "xwininfo could not tell";
  std::ostringstream text;
  PrintTo(*screen, &text);
  return text.str();
}

// The window on the screen once the window manager has framed it and done
// holds; the frame arrives some time after the window is exposed. What the
// screen showed last when ten seconds have gone by first.
inline std::optional<TOnScreen> Framed(WId window, const std::function<bool(const TOnScreen&)>& done) {
  std::optional<TOnScreen> screen;
  (void)QTest::qWaitFor(
      [&] {
        screen = OnScreen(window);
        return screen && screen->frame != screen->client && done(*screen);
      },
      10000);
  return screen;
}

}  // namespace quorvel::ui
