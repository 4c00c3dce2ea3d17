#pragma once
// The settings store of the main window: its placement, six control values
// and the run's choices, kept under the key "Software\<program file name>"
// in the section named after the window's class, every value a string.

#include <QMetaProperty>
#include <QSettings>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::ui {

// The program's own store: the registry key HKEY_CURRENT_USER\Software\<name>
// on Windows; elsewhere the INI file <config>/Software/<name>.ini (config:
// the user's configuration folder, ~/.config here), whose top level stands
// for the key. name is the program file's name without its extension.
std::unique_ptr<QSettings> OpenProgramSettings();

// One stored control value: a component of the window and one of its
// properties (an int, a bool as "0" or "1", or a QString). The value is
// stored under the component's object name, "_" and the property's name:
// "TrackBar1_Position".
struct TStoredProperty {
  QObject* component;
  const char* property;
};

class TFormStorage {
 public:
  // section: the sub-key ("TQuorvelMainForm"). storedProperties are saved
  // and restored in their order. Throws std::logic_error when an entry names
  // no component, a component without an object name, or a property the
  // component does not have or cannot convert: a misspelt entry must not
  // quietly stop storing its value. settings must outlive the store.
  TFormStorage(QWidget& form, QSettings& settings, const QString& section,
               const std::vector<TStoredProperty>& storedProperties);

  // Reads placement, show state and the stored properties back. A value of
  // another type than a string cannot be read: for a placement value (or
  // "FormVersion") its default is used and, once every stored property has
  // been restored, quorvel::Exception ("Ungültiger Datentyp für '<name>'",
  // the first such value) is thrown; the next Save writes that value anew.
  // For a property it is ignored, as is any failure to apply one. The
  // placement depends on the screen, its scale and where the window was,
  // and must never keep the controls' values from coming back.
  // The stored position is the frame's: restored as the window is shown,
  // before its platform window exists, the window system places the frame
  // there. A position whose caption bar would not be on the screen is moved
  // onto it.
  void Restore();
  // Writes the placement's values and the stored properties, unless
  // nothing was restored in this run.
  // Throws quorvel::Exception when the section cannot be created or a value
  // cannot be written; values written before stay written.
  void Save();

  // The window's events. Each shows a failure in the error box and goes on.
  void OnShow();
  void OnCloseQuery();
  void OnDestroy();

  bool Restored() const { return restored_; }
  // "(<width>x<height>)" of the primary screen.
  static QString ScreenSuffix();

 private:
  struct TBinding {
    QObject* component;
    QMetaProperty property;
    QString valueName;
  };
  QString ReadString(const QString& name, const QString& fallback);
  int ReadInteger(const QString& name, int fallback);
  // As ReadString and ReadInteger, but a value that cannot be read gives
  // fallback and is kept for the message Restore throws at its end.
  QString ReadPlacementString(const QString& name, const QString& fallback);
  int ReadPlacementInteger(const QString& name, int fallback);
  void Write(const QString& name, const QString& text);
  void RestorePlacement();
  void RestoreProperty(const TBinding& binding);

  QWidget& form_;
  QSettings& settings_;
  QString section_;
  std::vector<TBinding> bindings_;
  int pixelsPerInch_;
  bool restored_ = false;
  bool saved_ = false;
  bool destroying_ = false;
  std::string unreadable_;  // the first placement value Restore could not read
};

}  // namespace quorvel::ui
