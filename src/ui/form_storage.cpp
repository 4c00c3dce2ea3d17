#include "ui/form_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <exception>

#include "core/errors.h"
#include "core/platform/settings_location.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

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

// Words of a position text: separated by runs of blanks and commas.
QStringList PositionWords(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[ ,]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

int WordOr(const QStringList& words, int index, int fallback) {
  if (index >= words.size()) return fallback;
  return ParseInt32(words[index]).value_or(fallback);
}

QString Four(int a, int b, int c, int d) { return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d); }

int CurrentPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

QMetaProperty FindProperty(const QObject* component, const QString& name) {
  const QMetaObject* meta = component->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0) return property;
  }
  return {};
}

QString PropertyText(const QVariant& value) {
  return value.typeId() == QMetaType::Int ? QString::number(value.toInt()) : value.toString();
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
                           const QStringList& storedProperties)
    : form_(form), settings_(settings), section_(section), pixelsPerInch_(CurrentPixelsPerInch()) {
  const QList<QObject*> children = form_.findChildren<QObject*>();
  for (const QString& entry : storedProperties) {
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0) continue;
    const QString componentName = TrimControls(entry.left(dot));
    const QString propertyName = TrimControls(entry.mid(dot + 1));
    if (componentName.isEmpty() || propertyName.isEmpty()) continue;
    for (QObject* child : children) {
      if (child->objectName().compare(componentName, Qt::CaseInsensitive) == 0) {
        properties_.push_back({child, propertyName, componentName + QLatin1Char('_') + propertyName});
        break;
      }
    }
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
  throw quorvel::Exception("Ungültiger Datentyp für '" + name.toStdString() + "'");
}

int TFormStorage::ReadInteger(const QString& name, int fallback) {
  const QString text = ReadString(name, QString());
  return ParseInt32(TrimControls(text)).value_or(fallback);
}

void TFormStorage::Write(const QString& name, const QString& text) {
  settings_.setValue(name, text);
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    throw quorvel::Exception("Fehler beim Setzen der Daten für '" + name.toStdString() + "'");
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
  if (ReadInteger(QStringLiteral("FormVersion"), 0) >= 0) {
    RestorePlacement();
    restored_ = true;
    for (const TStoredProperty& stored : properties_) {
      try {
        RestoreProperty(stored);
      } catch (const std::exception&) {
        // One value that cannot be read or applied leaves its control as is.
      }
    }
  }
  restored_ = true;
}

void TFormStorage::RestorePlacement() {
  const QString suffix = ScreenSuffix();
  // There is no placement record here; its flags are only checked for type.
  ReadInteger(QStringLiteral("Flags"), 0);
  bool found = false;
  QString minMax = ReadString("MinMaxPos" + suffix, QString());
  if (minMax.isEmpty()) minMax = ReadString(QStringLiteral("MinMaxPos"), QString());
  if (!minMax.isEmpty()) found = true;

  const QRect frame = form_.frameGeometry();
  int left = frame.left();
  int top = frame.top();
  int right = frame.left() + frame.width();
  QString normal = ReadString("NormPos" + suffix, QString());
  if (normal.isEmpty()) normal = ReadString(QStringLiteral("NormPos"), QString());
  if (!normal.isEmpty()) {
    const QStringList words = PositionWords(normal);
    left = WordOr(words, 0, left);
    top = WordOr(words, 1, top);
    right = WordOr(words, 2, right);
    found = true;
  }
  const int pixelsPerInch = ReadInteger(QStringLiteral("PixelsPerInch"), pixelsPerInch_);
  if (found && pixelsPerInch == pixelsPerInch_) {
    // The window cannot be resized: only the stored position counts.
    right = left + frame.width();
    if (left < right) form_.move(left, top);
  }

  switch (ReadInteger(QStringLiteral("ShowCmd"), 0)) {
    case 2:
    case 6:
    case 7:
      // As a main window it is shown normally first, then minimised.
      QMetaObject::invokeMethod(&form_, "showMinimized", Qt::QueuedConnection);
      break;
    case 3:
      form_.setWindowState(Qt::WindowMaximized);
      break;
    default:
      form_.setWindowState(form_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      break;
  }
}

void TFormStorage::RestoreProperty(const TStoredProperty& stored) {
  const QMetaProperty property = FindProperty(stored.component, stored.propertyName);
  if (!property.isValid()) return;
  const QVariant current = property.read(stored.component);
  const QString text = TrimControls(ReadString(stored.valueName, PropertyText(current)));
  if (current.typeId() == QMetaType::Int) {
    property.write(stored.component, ParseInt32(text).value_or(0));
  } else {
    property.write(stored.component, text);
  }
}

void TFormStorage::Save() {
  if (!restored_) return;
  TOpenSection section(settings_, section_);
  if (!settings_.isWritable()) {
    throw quorvel::Exception("Erzeugung von Schlüssel " + section_.toStdString() + " misslungen");
  }
  const QString suffix = ScreenSuffix();
  const Qt::WindowStates state = form_.windowState();
  const bool minimised = (state & Qt::WindowMinimized) != 0;
  const bool maximised = (state & Qt::WindowMaximized) != 0;
  // The placement record, derived from the window: restore-to-maximised
  // flag, show command, frame border, and the normal frame rectangle.
  const int flags = minimised && maximised ? 2 : 0;
  const int showCmd = !form_.isVisible() ? 0 : minimised ? 2 : maximised ? 3 : 1;
  const QRect client = form_.geometry();
  const QRect frame = form_.frameGeometry();
  const QMargins border(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
  QRect normal = (minimised || maximised) && form_.normalGeometry().isValid() ? form_.normalGeometry() : client;
  normal = normal.marginsAdded(border);
  const QString minMaxPos = Four(-1, -1, -border.left(), -border.top());
  const QString normPos = Four(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());

  Write(QStringLiteral("FormVersion"), QStringLiteral("0"));
  Write(QStringLiteral("Flags"), QString::number(flags));
  Write(QStringLiteral("ShowCmd"), QString::number(showCmd));
  Write(QStringLiteral("PixelsPerInch"), QString::number(pixelsPerInch_));
  Write("MinMaxPos" + suffix, minMaxPos);
  Write(QStringLiteral("MinMaxPos"), minMaxPos);
  Write("NormPos" + suffix, normPos);
  Write(QStringLiteral("NormPos"), normPos);
  Write(QStringLiteral("Visible"), destroying_ ? QStringLiteral("1") : QStringLiteral("0"));
  for (const TStoredProperty& stored : properties_) {
    const QMetaProperty property = FindProperty(stored.component, stored.propertyName);
    if (!property.isValid()) continue;
    const QVariant value = property.read(stored.component);
    const QString text = TrimControls(PropertyText(value));
    if (text.isEmpty() && value.typeId() != QMetaType::QString) continue;
    Write(stored.valueName, text);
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
