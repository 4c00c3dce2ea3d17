#pragma once
// The folder tree: folders only, read lazily from the disk, rooted at a
// designation ("rfDesktop", another special folder, or a path). It follows
// the disk: a folder made or removed while the program runs shows in a
// node once it has been read.

#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace quorvel::ui {

class TShellTreeView : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(QString Root READ Root WRITE SetRoot)

 public:
  // How long after a change on the disk its folder's node is read again.
  static constexpr int kRereadDelayMs = 100;

  explicit TShellTreeView(QWidget* parent = nullptr);

  // The designation the tree is built from; "rfDesktop" at first.
  QString Root() const { return root_; }
  // Rebuilds the tree with the new root expanded and selected, unless
  // designation equals the current one (letter case ignored). The special
  // names ("rfDesktop", "rfPersonal", ...) map to the platform's standard
  // locations; anything else is a folder path ("C:" becomes "C:\"). Throws
  // quorvel::Exception, leaving the tree as it was, when designation names
  // no folder.
  void SetRoot(const QString& designation);

  // The selected node's folder in native form without a trailing separator
  // (a root such as "/" or "C:\" keeps it); the display name of a node that
  // has no folder; "" when nothing is selected.
  QString Folder() const;

  // Expands the tree down to the folder at path and selects it; false when
  // it cannot be reached from the root (a hidden folder, another root).
  bool SelectFolder(const QString& path);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // F5 reads every node read so far anew.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum TNodeKind { nkFolder, nkDesktop, nkComputer, nkNoFolder };
  QTreeWidgetItem* MakeNode(const QString& text, TNodeKind kind, const QString& path, const QIcon& icon);
  QTreeWidgetItem* MakeFolderNode(const QFileInfo& folder);
  void Build(QTreeWidgetItem* rootNode);
  // The first expansion reads a node's sub-folders; each later one reads
  // them anew (Reread), as does a change the watcher reports and F5.
  void Expanded(QTreeWidgetItem* node);
  void Populate(QTreeWidgetItem* node);
  void AddFolderChildren(QTreeWidgetItem* node, const QString& path);
  // Brings a read node's sub-folders in line with the disk: the ones gone
  // are removed, the new ones added in their place; the others keep their
  // own sub-trees and whether they are expanded.
  void Reread(QTreeWidgetItem* node);
  void FolderChanged(const QString& path);
  void RereadChanged();
  // Reads anew every read node whose folder folderChanged says changed.
  void RereadWhere(const std::function<bool(const QString&)>& folderChanged);
  void Remove(QTreeWidgetItem* node);

  QString root_;
  QFileIconProvider icons_;
  // The folders of the nodes read so far, and those changed since the
  // last reread.
  QFileSystemWatcher watcher_;
  QSet<QString> changed_;
  QTimer rereadTimer_;
};

}  // namespace quorvel::ui
