#pragma once
// The desktop program as a user starts it: a process of its own, with its
// settings in a folder of the test's, its windows found and driven through
// the X server.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <optional>
#include <utility>
#include <vector>

#include "x_server.h"

namespace quorvel::ui {

class TProgramOnScreen {
 public:
  // Starts the program with arguments; its settings under configFolder
  // (XDG_CONFIG_HOME), then environment on top of this process's own (an
  // empty value takes a variable out).
  TProgramOnScreen(const QString& configFolder, const QStringList& arguments,
                   const std::vector<std::pair<QString, QString>>& environment = {}) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    for (const auto& [name, value] : environment) {
      if (value.isEmpty()) {
        variables.remove(name);
      } else {
        variables.insert(name, value);
      }
    }
    process_.setProcessEnvironment(variables);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
  }
  ~TProgramOnScreen() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }
  TProgramOnScreen(const TProgramOnScreen&) = delete;
  TProgramOnScreen& operator=(const TProgramOnScreen&) = delete;

  // Its windows that the X server shows, whose title matches pattern (an
  // extended regular expression, as xdotool takes it).
  std::vector<WId> Windows(const QString& pattern = QStringLiteral(".")) {
    std::vector<WId> windows;
    const auto ids = XDoToolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(process_.processId()), QStringLiteral("--name"), pattern});
    if (ids) {
      for (const QString& id : ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) windows.push_back(id.toULongLong());
    }
    return windows;
  }

  // Its window with this title once the X server shows it; nullopt when
  // none has come within a minute (a busy machine starts slowly).
  std::optional<WId> Window(const QString& title) {
    return FirstWindow([&] { return Windows("^" + QRegularExpression::escape(title) + "$"); });
  }

  // Its first window other than window once the X server shows one.
  std::optional<WId> WindowBesides(WId window) {
    return FirstWindow([&] {
      std::vector<WId> others = Windows();
      std::erase(others, window);
      return others;
    });
  }

  // Clicks Convert in its main window, window, where the window's layout
  // has it (345, 535, 151 x 36, at 100 %). The question's window; nullopt
  // when none showed.
  std::optional<WId> Convert(WId window) {
    // Once framed: the window manager moves the client into its frame.
    const auto framed = Framed(window, [](const TOnScreen&) { return true; });
    if (!framed) return std::nullopt;
    const QPoint convert = framed->client.topLeft() + QPoint(345 + 75, 535 + 18);
    std::optional<WId> question;
    // A click given while the window is still settling may go nowhere.
    for (int attempt = 0; attempt < 5 && !question; ++attempt) {
      if (!ClickAt(convert)) return std::nullopt;
      (void)QTest::qWaitFor(
          [&] {
            std::vector<WId> others = Windows();
            std::erase(others, window);
            if (!others.empty()) question = others.front();
            return question.has_value();
          },
          10000);
    }
    return question;
  }

  // Answers the question with the keys answer (its button's mnemonic,
  // "alt+y"); true once it has gone.
  [[nodiscard]] bool Answer(WId question, const QString& answer) {
    // The keys go to the window that has the input focus, which may follow
    // the activation late on a busy machine: given again until the
    // question has gone.
    for (int attempt = 0; attempt < 5 && Viewable(question); ++attempt) {
      (void)XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(question),
                     QStringLiteral("key"), QStringLiteral("--clearmodifiers"), answer});
      (void)QTest::qWaitFor([&] { return !Viewable(question); }, 5000);
    }
    return !Viewable(question);
  }

  // Closes window as the window manager's close does (openbox's Alt+F4),
  // then waits for the program to end; true when it ended by itself with
  // exit code 0. Its other windows (the report a run leaves) are closed
  // first, as the window manager may keep one of them active.
  [[nodiscard]] bool Close(WId window) {
    for (int attempt = 0; attempt < 5 && process_.state() != QProcess::NotRunning; ++attempt) {
      std::vector<WId> windows = Windows();
      std::erase(windows, window);
      windows.push_back(window);
      for (const WId each : windows) {
        // Given even where the window could not be made active: the close
        // goes to whichever is.
        (void)XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(each)});
        (void)XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
      }
      (void)QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, 10000);
    }
    return Ended();
  }

  // Waits up to a minute for the end; true when the program ended with 0.
  [[nodiscard]] bool Ended() {
    (void)QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, 60000);
    return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

 private:
  template <typename Search>
  std::optional<WId> FirstWindow(const Search& search) {
    std::optional<WId> found;
    (void)QTest::qWaitFor(
        [&] {
          if (process_.state() == QProcess::NotRunning) return true;
          const std::vector<WId> windows = search();
          if (!windows.empty()) found = windows.front();
          return found.has_value();
        },
        60000);
    return found;
  }

  QProcess process_;
};

}  // namespace quorvel::ui
