#pragma once
// The folder tree: folders only, read lazily from the disk, rooted at a
// designation ("rfDesktop", another special folder, or a path).

#include <QFileIconProvider>
#include <QTreeWidget>

namespace quorvel::ui {

class TShellTreeView : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(QString Root READ Root WRITE SetRoot)

 public:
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

 private:
  enum TNodeKind { nkFolder, nkDesktop, nkComputer, nkNoFolder };
  QTreeWidgetItem* MakeNode(const QString& text, TNodeKind kind, const QString& path, const QIcon& icon);
  void Build(QTreeWidgetItem* rootNode);
  void Populate(QTreeWidgetItem* node);
  void AddFolderChildren(QTreeWidgetItem* node, const QString& path);

  QString root_;
  QFileIconProvider icons_;
};

}  // namespace quorvel::ui
