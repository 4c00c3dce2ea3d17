/*
 * Turns a typed text or a folder's name into a selection in the tree, and a drop into a path.
 * SelectTypedFolder rewrites its text to a full path and hands it to SelectStartFolder;
 * DroppedFolder selects nothing itself.
 */
#include "ui/start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace quorvel::ui {

QString SelectStartFolder(TShellTreeView& tree, const QString& folder) {
  const QFileInfo info(folder);
  if (!info.exists()) return folder + QStringLiteral(": no such folder");
  if (!info.isDir()) return folder + QStringLiteral(": not a folder");
  if (tree.SelectFolder(info.absoluteFilePath())) return QString();
  // The tree leaves out hidden (dot) folders, shows nothing outside its root
  // and cannot list a folder it may not read.
  const QStringList names = QDir::cleanPath(info.absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The path was cleaned first, so the ".." in "/a/../b" does not pass for a hidden folder.
  for (const QString& name : names) {
    if (name.startsWith(QLatin1Char('.'))) {
      return folder + QStringLiteral(": a hidden folder, which the folder tree does not show");
    }
  }
  return folder + QStringLiteral(": cannot be reached in the folder tree from its root \"") + tree.Root() +
         QLatin1Char('"');
}

QString SelectTypedFolder(TShellTreeView& tree, const QString& typed) {
  QString folder = typed.trimmed();
  if (folder.isEmpty()) return QString();
  if (const QUrl url(folder); url.isLocalFile()) folder = url.toLocalFile();
  // "~/pics" becomes the home path plus "/pics"; "~ann/pics" is not expanded and is refused below
  // as a relative path.
  if (folder == QStringLiteral("~") || folder.startsWith(QStringLiteral("~/"))) {
    folder = QDir::homePath() + folder.mid(1);
  }
  if (QDir::isRelativePath(folder)) return folder + QStringLiteral(": not a full path");
  return SelectStartFolder(tree, folder);
}

QString DroppedFolder(const QMimeData& data) {
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    // A path that does not exist is returned itself, not its parent, so that SelectStartFolder can
    // report it missing.
    return info.isDir() || !info.exists() ? info.absoluteFilePath() : info.absolutePath();
  }
  return QString();
}

}  // namespace quorvel::ui
