/*
 * Keeps a run's choices and turns them into presets and conversion requests. Setters pass through
 * Set, which emits Changed only when a value really differs. The rows of kWindowValues name fields
 * that the main window's controls own: PresetChoices takes them from its argument, and
 * SetPresetChoices passes over them. Request builds on PresetChoices but does not consult Problem,
 * so whether a run may start has to be asked separately.
 */
#include "ui/run_choices.h"

#include <QDir>
#include <QStringList>

#include <string>

#include "convert/name_pattern.h"

namespace quorvel::ui {
namespace {

// One row serves both the copying in TakeWindowValues and the callers of WindowValues; the member
// pointer's type admits int fields only.
const TWindowValue kWindowValues[] = {
    {&TPresetChoices::Quality, "TrackBar1", "Position"},
    {&TPresetChoices::RelativePercent, "TrackBar2", "Position"},
    {&TPresetChoices::TargetWidth, "JvIntegerEdit1", "Value"},
    {&TPresetChoices::TargetHeight, "JvIntegerEdit2", "Value"},
    {&TPresetChoices::SizeThreshold, "JvIntegerEdit3", "Value"},
};

// The window's own values (its controls') of from into to.
void TakeWindowValues(TPresetChoices& to, const TPresetChoices& from) {
  for (const TWindowValue& value : kWindowValues) to.*value.field = from.*value.field;
}

}  // namespace

std::span<const TWindowValue> WindowValues() { return kWindowValues; }

TRunChoices::TRunChoices(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("RunOptions")); }

QString TRunChoices::Metadata() const { return QString::fromLatin1(NameOf(choices_.Metadata)); }

void TRunChoices::SetMetadata(const QString& name) {
  if (const auto policy = MetadataPolicyNamed(name.toStdString())) Set(choices_.Metadata, *policy);
}

QString TRunChoices::Formats() const { return QString::fromStdString(FormatNames(choices_.Formats)); }

// Splits at commas, so "PNG, jpeg,png" is looked up as png, jpeg and png; joined as bits, the
// repeated name changes nothing, nor does the order.
void TRunChoices::SetFormats(const QString& names) {
  TFormatSet formats = 0;
  for (const QString& name : names.split(QLatin1Char(','))) {
    const TPictureFormat* format = PictureFormatNamed(name.trimmed().toLower().toStdString());
    if (format != nullptr && IsRead(*format)) formats |= FormatSetOf(*format);
  }
  Set(choices_.Formats, formats != 0 ? formats : DefaultFormats());
}

QString TRunChoices::Subsampling() const {
  const std::string_view name = NameOf(choices_.JpegCoding.subsampling);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void TRunChoices::SetSubsampling(const QString& name) {
  if (const auto subsampling = ChromaSubsamplingNamed(name.toStdString())) {
    Set(choices_.JpegCoding.subsampling, *subsampling);
  }
}

// IntoOtherFolder and Beside share the one field Place, so they cannot both be on. Switching one
// off acts only if it is the current place: with opBeside set, SetIntoOtherFolder(false) leaves
// opBeside alone.
void TRunChoices::SetPlace(TOutputPlace place, bool on) {
  if (on) {
    Set(choices_.Place, place);
  } else if (choices_.Place == place) {
    Set(choices_.Place, TOutputPlace::opDownsampeled);
  }
}

QString TRunChoices::Problem() const {
  if (!choices_.NamePattern.empty()) {
    if (const std::string problem = TNamePattern::Problem(choices_.NamePattern); !problem.empty()) {
      return QStringLiteral("The name pattern \"") + NamePattern() + QStringLiteral("\" ") +
             QString::fromStdString(problem) + QStringLiteral(": change it in Options");
    }
  }
  if (!IntoOtherFolder()) return {};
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

TPresetChoices TRunChoices::PresetChoices(const TPresetChoices& controls) const {
  TPresetChoices choices = choices_;
  TakeWindowValues(choices, controls);
  // Only a folder in use is handed on, tidied first: "/a/b/../c/" becomes "/a/c".
  if (IntoOtherFolder() && !otherFolder_.isEmpty()) {
    choices.OtherFolder = QDir::toNativeSeparators(QDir::cleanPath(otherFolder_)).toStdString();
  }
  if (Beside()) choices.KeepTree = false;
  return choices;
}

void TRunChoices::SetPresetChoices(const TPresetChoices& choices) {
  TPresetChoices own = choices;
  TakeWindowValues(own, choices_);
  // choices_ never holds an OtherFolder, so it is cleared here too; otherwise the comparison below
  // would find a difference whenever the preset names a folder, even the present one.
  own.OtherFolder.clear();
  // Beside the sources the sub-folders are not used; the box keeps its tick.
  if (own.Place == TOutputPlace::opBeside) own.KeepTree = choices_.KeepTree;
  const QString folder = choices.OtherFolder.empty() ? otherFolder_ : QString::fromStdString(choices.OtherFolder);
  if (own == choices_ && folder == otherFolder_) return;
  // Both members are set before the single Changed, so a slot that reads them back sees the preset
  // whole.
  choices_ = own;
  otherFolder_ = folder;
  emit Changed();
}

TConversionRequest TRunChoices::Request(const TPresetChoices& controls) const {
  TConversionRequest request;
  request.KeepDates = keepDates_;
  request.FailOnDamage = failOnDamage_;
  // One broken file among thousands must not cost the user the rest.
  request.KeepGoing = true;
  ApplyPresetChoices(PresetChoices(controls), request);
  return request;
}

}  // namespace quorvel::ui
