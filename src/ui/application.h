#pragma once
// The application object: title "Quorvel", and the place where a failure
// that escapes an event handler is caught and shown in the error box.

#include <QApplication>

namespace quorvel::ui {

inline constexpr char kApplicationTitle[] = "Quorvel";

class TQuorvelApplication : public QApplication {
 public:
  TQuorvelApplication(int& argc, char** argv);
  // Delivers the event; a std::exception (quorvel::Exception included) that
  // its handler lets escape is shown in the error box and the loop goes on.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quorvel::ui
