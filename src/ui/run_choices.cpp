#include "ui/run_choices.h"

namespace quorvel::ui {

TRunChoices::TRunChoices(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("RunOptions")); }

TRunOptions TRunChoices::RunOptions() const {
  TRunOptions options;
  // One broken file among thousands must not cost the user the rest.
  options.keepGoing = true;
  options.keepTree = keepTree_;
  return options;
}

}  // namespace quorvel::ui
