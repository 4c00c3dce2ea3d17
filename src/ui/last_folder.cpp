#include "ui/last_folder.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::ui {

TLastFolder::TLastFolder(TShellTreeView& tree, QObject* parent) : QObject(parent), tree_(tree) {
  setObjectName(QStringLiteral("LastFolder"));
}

void TLastFolder::SetPath(const QString& path) {
  path_ = path;
  // The tree's own paths have the platform's separators; it takes either.
  if (!path.isEmpty() && QFileInfo(path).isDir()) tree_.SelectFolder(QDir::fromNativeSeparators(path));
}

}  // namespace quorvel::ui
