#include "ui/run_choices.h"

#include <QDir>
#include <QStringList>

#include <string>

namespace quorvel::ui {

TRunChoices::TRunChoices(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("RunOptions"));
  // One broken file among thousands must not cost the user the rest.
  choices_.KeepGoing = true;
}

QString TRunChoices::Metadata() const { return QString::fromLatin1(NameOf(choices_.Metadata)); }

void TRunChoices::SetMetadata(const QString& name) {
  if (const auto policy = MetadataPolicyNamed(name.toStdString())) Set(choices_.Metadata, *policy);
}

QString TRunChoices::Formats() const {
  QStringList names;
  for (const TPictureFormat& format : PictureFormats()) {
    if (IsRead(format) && Contains(choices_.Formats, format)) names << QString::fromLatin1(format.name);
  }
  return names.join(QLatin1Char(','));
}

void TRunChoices::SetFormats(const QString& names) {
  TFormatSet formats = 0;
  for (const QString& name : names.split(QLatin1Char(','))) {
    const TPictureFormat* format = PictureFormatNamed(name.trimmed().toLower().toStdString());
    if (format != nullptr && IsRead(*format)) formats |= FormatSetOf(*format);
  }
  Set(choices_.Formats, formats != 0 ? formats : DefaultFormats());
}

QString TRunChoices::Problem() const {
  if (!intoOtherFolder_) return {};
  if (otherFolder_.isEmpty()) {
    return QStringLiteral("\"Write into another folder\" is on, but no folder is chosen: choose one in Options, "
                          "or turn it off");
  }
  if (QDir::isRelativePath(otherFolder_)) {
    return QStringLiteral("The folder to write into, \"") + otherFolder_ +
           QStringLiteral("\", is not a full path: choose it in Options with Browse");
  }
  return {};
}

TConversionRequest TRunChoices::Request() const {
  TConversionRequest request = choices_;
  if (longEdge_ > 0) {
    request.TargetWidth = request.TargetHeight = longEdge_;
    request.FitInsideBox = true;
  }
  request.MaxFileBytes = static_cast<std::uint64_t>(maxFileKilobytes_) * 1000;
  if (intoOtherFolder_) request.OutputFolder = QDir::toNativeSeparators(QDir::cleanPath(otherFolder_)).toStdString();
  return request;
}

}  // namespace quorvel::ui
