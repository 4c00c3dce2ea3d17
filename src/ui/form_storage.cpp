#include "ui/form_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/errors.h"
#include "core/platform/settings_location.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/window_placement.h"

namespace quorvel::ui {
namespace {

// Spaces and control characters at both ends go.
QString TrimControls(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= u' ') ++first;
  while (last > first && text[last - 1].unicode() <= u' ') --last;
  return text.mid(first, last - first);
}

QString Four(int a, int b, int c, int d) { return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d); }

// The screen's density as the window system sees it: Qt's scaling (a device
// pixel ratio of 2 at 200 %) keeps its logical density at 96, and a position
// stored at one scale is not one at another.
int CurrentPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()))
                           : 96;
}

// Where a frame at target shows: the available area (without panels) of the
// screen holding its top left, or of the primary screen.
QRect AvailableAreaAt(const QRect& target) {
  const QScreen* screen = QGuiApplication::screenAt(target.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : target;
}

QString PropertyText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
      return QString::number(value.toInt());
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
      return value.toString();
  }
}

bool StorableType(int typeId) {
  return typeId == QMetaType::Int || typeId == QMetaType::Bool || typeId == QMetaType::QString;
}

// The group is the open section; it is closed again on every way out.
class TOpenSection {
 public:
  TOpenSection(QSettings& settings, const QString& section) : settings_(settings) { settings_.beginGroup(section); }
  ~TOpenSection() { settings_.endGroup(); }
  TOpenSection(const TOpenSection&) = delete;
  TOpenSection& operator=(const TOpenSection&) = delete;

 private:
  QSettings& settings_;
};

}  // namespace

std::unique_ptr<QSettings> OpenProgramSettings() {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  const TSettingsLocation location = ProgramSettingsLocation(program.toStdString());
  return std::make_unique<QSettings>(QString::fromStdString(location.path),
                                     location.registry ? QSettings::NativeFormat : QSettings::IniFormat);
}

TFormStorage::TFormStorage(QWidget& form, QSettings& settings, const QString& section,
                           const std::vector<TStoredProperty>& storedProperties)
    : form_(form), settings_(settings), section_(section), pixelsPerInch_(CurrentPixelsPerInch()) {
  for (const TStoredProperty& stored : storedProperties) {
    const QString entry = (stored.component != nullptr ? stored.component->objectName() : QStringLiteral("(none)")) +
                          QLatin1Char('.') + QLatin1String(stored.property);
    if (stored.component == nullptr || stored.component->objectName().isEmpty()) {
      throw std::logic_error("stored property " + entry.toStdString() + ": no named component");
    }
    const QMetaObject* meta = stored.component->metaObject();
    const int index = meta->indexOfProperty(stored.property);
    const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!property.isValid() || !property.isWritable() || !StorableType(property.typeId())) {
      throw std::logic_error("stored property " + entry.toStdString() +
                             ": no writable int, bool or text property");
    }
    bindings_.push_back({stored.component, property,
                         stored.component->objectName() + QLatin1Char('_') + QLatin1String(stored.property)});
  }
}

QString TFormStorage::ScreenSuffix() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->geometry().size() : QSize();
  return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

QString TFormStorage::ReadString(const QString& name, const QString& fallback) {
  const QVariant value = settings_.value(name);
  if (!value.isValid()) return fallback;
  if (value.typeId() == QMetaType::QString) return value.toString();
  // An INI file reads an unquoted text with commas as a list; it was
  // still written as one string.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  throw quorvel::Exception(
      QCoreApplication::translate("SettingsStore", "Invalid data type for '%1'").arg(name).toStdString());
}

int TFormStorage::ReadInteger(const QString& name, int fallback) {
  const QString text = ReadString(name, QString());
  return ParseInt32(TrimControls(text)).value_or(fallback);
}

QString TFormStorage::ReadPlacementString(const QString& name, const QString& fallback) {
  try {
    return ReadString(name, fallback);
  } catch (const quorvel::Exception& failure) {
    if (unreadable_.empty()) unreadable_ = failure.what();
    return fallback;
  }
}

int TFormStorage::ReadPlacementInteger(const QString& name, int fallback) {
  return ParseInt32(TrimControls(ReadPlacementString(name, QString()))).value_or(fallback);
}

void TFormStorage::Write(const QString& name, const QString& text) {
  settings_.setValue(name, text);
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    throw quorvel::Exception(
        QCoreApplication::translate("SettingsStore", "Failed to set data for '%1'").arg(name).toStdString());
  }
}

void TFormStorage::Restore() {
  saved_ = false;
  // The key exists after the first start even when nothing is ever saved.
  if (settings_.format() == QSettings::IniFormat && !QFileInfo::exists(settings_.fileName())) {
    QDir().mkpath(QFileInfo(settings_.fileName()).absolutePath());
    QFile(settings_.fileName()).open(QIODevice::WriteOnly);
  }
  TOpenSection section(settings_, section_);
  unreadable_.clear();
  if (ReadPlacementInteger(QStringLiteral("FormVersion"), 0) >= 0) {
    RestorePlacement();
    restored_ = true;
    for (const TBinding& binding : bindings_) {
      try {
        RestoreProperty(binding);
      } catch (const std::exception&) {
        // One value that cannot be read or applied leaves its control as is.
      }
    }
  }
  restored_ = true;
  if (!unreadable_.empty()) throw quorvel::Exception(unreadable_);
}

void TFormStorage::RestorePlacement() {
  const QString suffix = ScreenSuffix();
  // There is no placement record here; its flags are only checked for type.
  ReadPlacementInteger(QStringLiteral("Flags"), 0);
  bool found = false;
  QString minMax = ReadPlacementString("MinMaxPos" + suffix, QString());
  if (minMax.isEmpty()) minMax = ReadPlacementString(QStringLiteral("MinMaxPos"), QString());
  if (!minMax.isEmpty()) found = true;

  const QRect frame = form_.frameGeometry();
  QString normal = ReadPlacementString("NormPos" + suffix, QString());
  if (normal.isEmpty()) normal = ReadPlacementString(QStringLiteral("NormPos"), QString());
  if (!normal.isEmpty()) found = true;
  const int pixelsPerInch = ReadPlacementInteger(QStringLiteral("PixelsPerInch"), pixelsPerInch_);
  if (found && pixelsPerInch == pixelsPerInch_) {
    // The window cannot be resized: only the stored position counts. The
    // window is shown once and the restore comes before its platform window
    // exists: Qt takes the position as the frame's and leaves placing the
    // frame to the window system (on X11 by north-west gravity, which window
    // managers honour). A window created but never mapped has no frame yet
    // and would land with its client area there, so the frame must not be
    // created before the first show.
    QRect target(RectOfText(normal, frame).topLeft(), frame.size());
    target = CaptionReachable(target, AvailableAreaAt(target));
    if (target.width() > 0) form_.move(target.topLeft());
  }

  switch (WindowShowOf(ReadPlacementInteger(QStringLiteral("ShowCmd"), scHide)).value_or(wsNormal)) {
    case wsMinimized:
      // As a main window it is shown normally first, then minimised.
      QMetaObject::invokeMethod(&form_, "showMinimized", Qt::QueuedConnection);
      break;
    case wsMaximized:
      form_.setWindowState(Qt::WindowMaximized);
      break;
    case wsNormal:
      form_.setWindowState(form_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      break;
  }
}

void TFormStorage::RestoreProperty(const TBinding& binding) {
  const QVariant current = binding.property.read(binding.component);
  const QString text = TrimControls(ReadString(binding.valueName, PropertyText(current)));
  if (binding.property.typeId() == QMetaType::Int) {
    binding.property.write(binding.component, ParseInt32(text).value_or(0));
  } else if (binding.property.typeId() == QMetaType::Bool) {
    // A text that is no number keeps the choice as it is.
    if (const auto number = ParseInt32(text)) binding.property.write(binding.component, *number != 0);
  } else {
    binding.property.write(binding.component, text);
  }
}
void TFormStorage::Save() {
  if (!restored_) return;
  TOpenSection section(settings_, section_);
  if (!settings_.isWritable()) {
    throw quorvel::Exception(
        QCoreApplication::translate("SettingsStore", "Failed to create key %1").arg(section_).toStdString());
  }
  const QString suffix = ScreenSuffix();
  const Qt::WindowStates state = form_.windowState();
  const bool minimised = (state & Qt::WindowMinimized) != 0;
  const bool maximised = (state & Qt::WindowMaximized) != 0;
  // The placement record, derived from the window: restore-to-maximised
  // flag, show command, frame border, and the normal frame rectangle.
  const int flags = minimised && maximised ? 2 : 0;
  const TShowCommand showCmd = ShowCommandOf(form_.isVisible(), minimised, maximised);
  const QRect client = form_.geometry();
  const QMargins margins = FrameMargins(client, form_.frameGeometry());
  const QRect normalClient =
      (minimised || maximised) && form_.normalGeometry().isValid() ? form_.normalGeometry() : client;
  const QString normPos = RectText(FrameRect(normalClient, margins));
  const QString minMaxPos = Four(-1, -1, -margins.left(), -margins.top());

  Write(QStringLiteral("FormVersion"), QStringLiteral("0"));
  Write(QStringLiteral("Flags"), QString::number(flags));
  Write(QStringLiteral("ShowCmd"), QString::number(showCmd));
  Write(QStringLiteral("PixelsPerInch"), QString::number(pixelsPerInch_));
  Write("MinMaxPos" + suffix, minMaxPos);
  Write(QStringLiteral("MinMaxPos"), minMaxPos);
  Write("NormPos" + suffix, normPos);
  Write(QStringLiteral("NormPos"), normPos);
  Write(QStringLiteral("Visible"), destroying_ ? QStringLiteral("1") : QStringLiteral("0"));
  for (const TBinding& binding : bindings_) {
    const QVariant value = binding.property.read(binding.component);
    const QString text = TrimControls(PropertyText(value));
    if (text.isEmpty() && value.typeId() != QMetaType::QString) continue;
    Write(binding.valueName, text);
  }
  saved_ = true;
}

void TFormStorage::OnShow() {
  try {
    Restore();
  } catch (const std::exception& failure) {
    ErrorBox(&form_, QString::fromUtf8(failure.what()));
  }
}

void TFormStorage::OnCloseQuery() {
  try {
    Save();
  } catch (const std::exception& failure) {
    ErrorBox(&form_, QString::fromUtf8(failure.what()));
  }
}

void TFormStorage::OnDestroy() {
  if (saved_) return;
  destroying_ = true;
  try {
    Save();
  } catch (const std::exception& failure) {
    ErrorBox(nullptr, QString::fromUtf8(failure.what()));
  }
}

}  // namespace quorvel::ui
