#pragma once
// The last folder converted: kept by the settings store with the controls'
// values ("LastFolder_Path") and selected in the folder tree when it comes
// back, so that a restart opens where the last run was. A folder named on
// the command line is selected after it and wins.

#include <QObject>
#include <QString>

#include "ui/folder_tree.h"

namespace quorvel::ui {

class TLastFolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Path READ Path WRITE SetPath)

 public:
  // Object name "LastFolder". tree must outlive it.
  explicit TLastFolder(TShellTreeView& tree, QObject* parent = nullptr);

  QString Path() const { return path_; }
  // Keeps path and selects it in the tree. A folder the tree cannot reach
  // (gone, or on a drive not there now) leaves the selection as it is, and
  // is kept for the next start.
  void SetPath(const QString& path);
  // A run is to convert folder, the tree's selection: it becomes the last
  // folder.
  void Remember(const QString& folder) { path_ = folder; }

 private:
  TShellTreeView& tree_;
  QString path_;
};

}  // namespace quorvel::ui
