#include "ui/application.h"

#include <QIcon>

#include <exception>

#include "core/messages.h"
#include "ui/dialogs.h"
#include "ui/language.h"

namespace quorvel::ui {

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kApplicationTitle));
  // Wayland compositors find the desktop entry, and with it the icon, by
  // this name; X11 window managers take the window icon, found once the
  // program is installed.
  setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
  setWindowIcon(QIcon::fromTheme(QStringLiteral(QUORVEL_APP_ID)));
  UseLanguage(MessageLanguage());
}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event) {
  // Qt cannot carry an exception through its own frames; this is the last
  // frame of ours below every event handler.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    ErrorBox(activeWindow(), QString::fromUtf8(failure.what()));
  } catch (...) {
    ErrorBox(activeWindow(), QString::fromStdString(MessageText(TMessage::msUnknownError)));
  }
  return false;
}

}  // namespace quorvel::ui
