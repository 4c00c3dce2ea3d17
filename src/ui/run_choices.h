#pragma once
// The choices of a run that the window keeps with its other values but
// shows no control for yet: what the outputs keep of their sources'
// metadata. A component without a face, so that the settings store keeps
// it as it keeps the controls' values ("RunOptions_Metadata").

#include <QObject>
#include <QString>

#include "convert/run_options.h"

namespace quorvel::ui {

class TRunChoices : public QObject {
  Q_OBJECT
  // The metadata policy by its name ("photo", "all", "none"); a name that
  // is none of these leaves the policy as it was, as a slider keeps to its
  // range.
  Q_PROPERTY(QString Metadata READ Metadata WRITE SetMetadata)

 public:
  explicit TRunChoices(QObject* parent = nullptr);

  QString Metadata() const;
  void SetMetadata(const QString& name);

  // The run's options: the metadata policy, every job the processors
  // allow, the sources' dates kept.
  TRunOptions RunOptions() const;

 private:
  TMetadataPolicy metadata_ = TMetadataPolicy::mpPhoto;
};

}  // namespace quorvel::ui
