#include "ui/run_choices.h"

#include <string>

namespace quorvel::ui {

TRunChoices::TRunChoices(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("RunOptions"));
  // One broken file among thousands must not cost the user the rest.
  options_.keepGoing = true;
}

QString TRunChoices::Metadata() const { return QString::fromLatin1(NameOf(options_.metadata)); }

void TRunChoices::SetMetadata(const QString& name) {
  if (const auto policy = MetadataPolicyNamed(name.toStdString())) options_.metadata = *policy;
}

}  // namespace quorvel::ui
