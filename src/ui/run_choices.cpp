#include "ui/run_choices.h"

#include <string>

namespace quorvel::ui {

TRunChoices::TRunChoices(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("RunOptions")); }

QString TRunChoices::Metadata() const { return QString::fromLatin1(NameOf(metadata_)); }

void TRunChoices::SetMetadata(const QString& name) {
  if (const auto policy = MetadataPolicyNamed(name.toStdString())) metadata_ = *policy;
}

TRunOptions TRunChoices::RunOptions() const {
  TRunOptions options;
  options.metadata = metadata_;
  return options;
}

}  // namespace quorvel::ui
