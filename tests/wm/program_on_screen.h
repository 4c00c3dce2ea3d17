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

  // Closes window as the window manager's close does (openbox's Alt+F4),
  // then waits for the program to end; true when it ended by itself with
  // exit code 0.
  [[nodiscard]] bool Close(WId window) {
    if (!XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window),
                  QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")})) {
      return false;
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
