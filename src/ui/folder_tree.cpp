#include "ui/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>
#include <utility>

#include "core/errors.h"

namespace quorvel::ui {
namespace {

// Item data kept in column 0. Paths are stored cleaned, with "/" separators, so they can be
// compared as text; computer nodes and nodes without a folder have an empty path.
constexpr int kPathRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kReadRole = Qt::UserRole + 2;

QString Writable(QStandardPaths::StandardLocation location) { return QStandardPaths::writableLocation(location); }

QString Shared(QStandardPaths::StandardLocation location) {
  const QStringList all = QStandardPaths::standardLocations(location);
  // Qt lists the user's own location first, so the last entry is normally a system-wide one.
  return all.isEmpty() ? QString() : all.last();
}

// The special roots and where they live here. Those without a counterpart
// on this platform (or whose folder does not exist) become a node without
// a folder, shown under its name, as such nodes are on Windows.
struct TSpecialRoot {
  // SetRoot matches this name without regard to case.
  const char* name;
  const char* displayName;
  // Called only when SetRoot picks the entry, so the location is looked up at that moment.
  QString (*path)();
};
// SetRoot handles rfDesktop and rfMyComputer by name, so for these two entries only the name is
// used.
const TSpecialRoot kSpecialRoots[] = {
    {"rfDesktop", "Desktop", [] { return Writable(QStandardPaths::DesktopLocation); }},
    {"rfMyComputer", "Computer", [] { return QString(); }},
    {"rfNetwork", "Network", [] { return QString(); }},
    {"rfRecycleBin", "Recycle Bin", [] { return Writable(QStandardPaths::GenericDataLocation) + "/Trash/files"; }},
    {"rfAppData", "AppData", [] { return Writable(QStandardPaths::GenericDataLocation); }},
    {"rfCommonDesktopDirectory", "Common Desktop", [] { return QString(); }},
    {"rfCommonPrograms", "Common Programs", [] { return Shared(QStandardPaths::ApplicationsLocation); }},
    {"rfCommonStartMenu", "Common Start Menu", [] { return Shared(QStandardPaths::ApplicationsLocation); }},
    {"rfCommonStartup", "Common Startup", [] { return Shared(QStandardPaths::GenericConfigLocation) + "/autostart"; }},
    {"rfControlPanel", "Control Panel", [] { return QString(); }},
    {"rfDesktopDirectory", "Desktop", [] { return Writable(QStandardPaths::DesktopLocation); }},
    {"rfFavorites", "Favorites", [] { return QString(); }},
    {"rfFonts", "Fonts", [] { return Writable(QStandardPaths::FontsLocation); }},
    {"rfInternet", "Internet", [] { return QString(); }},
    {"rfPersonal", "Documents", [] { return Writable(QStandardPaths::DocumentsLocation); }},
    {"rfPrinters", "Printers", [] { return QString(); }},
    {"rfPrintHood", "Printer Shortcuts", [] { return QString(); }},
    {"rfPrograms", "Programs", [] { return Writable(QStandardPaths::ApplicationsLocation); }},
    {"rfRecent", "Recent Items", [] { return QString(); }},
    {"rfSendTo", "SendTo", [] { return QString(); }},
    {"rfStartMenu", "Start Menu", [] { return Writable(QStandardPaths::ApplicationsLocation); }},
    {"rfStartup", "Startup", [] { return Writable(QStandardPaths::GenericConfigLocation) + "/autostart"; }},
    {"rfTemplates", "Templates", [] { return Writable(QStandardPaths::HomeLocation) + "/Templates"; }},
};

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Where the desktop node points: the user's desktop folder, or the home
// folder where there is none.
QString DesktopFolder() {
  const QString desktop = Writable(QStandardPaths::DesktopLocation);
  return IsFolder(desktop) ? QDir::cleanPath(desktop) : QDir::cleanPath(QDir::homePath());
}

// The sub-folders a node shows: no hidden ones, by name regardless of case.
QFileInfoList FoldersIn(const QString& path) {
  // Without QDir::Hidden, hidden folders (dot names here) are left out.
  return QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

bool IsSameOrBelow(const QString& path, const QString& folder) {
  if (path == folder) return true;
  // The closing slash keeps "/data/pictures" from counting as below "/data/pic". The file system
  // root already ends in one.
  const QString prefix = folder.endsWith('/') ? folder : folder + '/';
  return path.startsWith(prefix);
}

}  // namespace

TShellTreeView::TShellTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setIndentation(19);
  setSelectionMode(QAbstractItemView::SingleSelection);
  icons_.setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
  connect(this, &QTreeWidget::itemExpanded, this, &TShellTreeView::Expanded);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TShellTreeView::FolderChanged);
  // A run writing its outputs changes a folder many times a second; its
  // node is read again once for all of them.
  rereadTimer_.setSingleShot(true);
  rereadTimer_.setInterval(kRereadDelayMs);
  connect(&rereadTimer_, &QTimer::timeout, this, &TShellTreeView::RereadChanged);
  QTreeWidgetItem* desktop = MakeNode(QStringLiteral("Desktop"), nkDesktop, DesktopFolder(),
                                      icons_.icon(QFileIconProvider::Desktop));
  root_ = QStringLiteral("rfDesktop");
  Build(desktop);
}

QTreeWidgetItem* TShellTreeView::MakeNode(const QString& text, TNodeKind kind, const QString& path, const QIcon& icon) {
  // Has no parent yet; the caller must add it to the tree, which then owns it.
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setData(0, kPathRole, path);
  node->setData(0, kKindRole, static_cast<int>(kind));
  node->setData(0, kReadRole, false);
  node->setIcon(0, icon);
  // Children are not read yet, so the expander is shown on trust. Without it an unread folder
  // would look empty and the user could not open it; Populate corrects the indicator later.
  node->setChildIndicatorPolicy(kind == nkNoFolder ? QTreeWidgetItem::DontShowIndicator
                                                   : QTreeWidgetItem::ShowIndicator);
  return node;
}

QTreeWidgetItem* TShellTreeView::MakeFolderNode(const QFileInfo& folder) {
  return MakeNode(folder.fileName(), nkFolder, QDir::cleanPath(folder.absoluteFilePath()), icons_.icon(folder));
}

void TShellTreeView::Build(QTreeWidgetItem* rootNode) {
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  clear();
  addTopLevelItem(rootNode);
  rootNode->setExpanded(true);
  setCurrentItem(rootNode);
}

void TShellTreeView::SetRoot(const QString& designation) {
  // Asking again for the current root keeps the tree with its expanded nodes and selection.
  if (designation.compare(root_, Qt::CaseInsensitive) == 0) return;
  for (const TSpecialRoot& special : kSpecialRoots) {
    if (designation.compare(QLatin1String(special.name), Qt::CaseInsensitive) != 0) continue;
    const QString name = QString::fromLatin1(special.name);
    QTreeWidgetItem* node = nullptr;
    if (name == QLatin1String("rfDesktop")) {
      node = MakeNode(QStringLiteral("Desktop"), nkDesktop, DesktopFolder(), icons_.icon(QFileIconProvider::Desktop));
    } else if (name == QLatin1String("rfMyComputer")) {
      node = MakeNode(QStringLiteral("Computer"), nkComputer, QString(), icons_.icon(QFileIconProvider::Computer));
    } else if (const QString path = special.path(); IsFolder(path)) {
      node = MakeNode(QString::fromUtf8(special.displayName), nkFolder, QDir::cleanPath(path),
                      icons_.icon(QFileInfo(path)));
    } else {
      node = MakeNode(QString::fromUtf8(special.displayName), nkNoFolder, QString(),
                      icons_.icon(QFileIconProvider::Folder));
    }
    root_ = designation;
    Build(node);
    return;
  }
  QString path = designation;
  // On Windows "D:" alone means the current folder of that drive; "D:\" means its root.
  if (path.endsWith(QLatin1Char(':'))) path += QLatin1Char('\\');
  // Thrown before root_ or the tree is touched, so the earlier root stays in use.
  if (!IsFolder(path)) {
    throw quorvel::Exception("Folder tree root \"" + designation.toStdString() + "\" is not a folder");
  }
  const QFileInfo info(path);
  const QString clean = QDir::cleanPath(info.absoluteFilePath());
  // The file system root has no file name, so its path serves as the caption.
  const QString text = info.isRoot() ? QDir::toNativeSeparators(clean) : info.fileName();
  // Kept as the caller wrote it, because the next call compares designations, not cleaned paths.
  root_ = designation;
  Build(MakeNode(text, nkFolder, clean, icons_.icon(info)));
}

QString TShellTreeView::Folder() const {
  const QTreeWidgetItem* node = currentItem();
  if (node == nullptr) return QString();
  const QString path = node->data(0, kPathRole).toString();
  // The result is not always a path: with the computer node selected it is the caption "Computer".
  // With no current node it is empty.
  if (node->data(0, kKindRole).toInt() == nkNoFolder || path.isEmpty()) return node->text(0);
  return QDir::toNativeSeparators(QDir::cleanPath(path));
}

void TShellTreeView::Expanded(QTreeWidgetItem* node) {
  if (node->data(0, kReadRole).toBool()) {
    Reread(node);
  } else {
    Populate(node);
  }
}

void TShellTreeView::Populate(QTreeWidgetItem* node) {
  if (node->data(0, kReadRole).toBool()) return;
  node->setData(0, kReadRole, true);
  const QString path = node->data(0, kPathRole).toString();
  const auto kind = static_cast<TNodeKind>(node->data(0, kKindRole).toInt());
  if ((kind == nkFolder || kind == nkDesktop) && IsFolder(path)) watcher_.addPath(path);
  switch (kind) {
    case nkDesktop: {
      // On Windows the desktop holds the user's folder and the computer with
      // its drives; here the home folder and the file system stand in, so
      // that every folder of the machine can be reached.
      const QString home = QDir::cleanPath(QDir::homePath());
      if (path != home) {
        node->addChild(MakeNode(QDir(home).dirName(), nkFolder, home, icons_.icon(QFileInfo(home))));
      }
      node->addChild(MakeNode(QStringLiteral("Computer"), nkComputer, QString(), icons_.icon(QFileIconProvider::Computer)));
      AddFolderChildren(node, path);
      break;
    }
    case nkComputer:
      for (const QFileInfo& drive : QDir::drives()) {
        const QString drivePath = QDir::cleanPath(drive.absoluteFilePath());
        node->addChild(MakeNode(QDir::toNativeSeparators(drivePath), nkFolder, drivePath,
                                icons_.icon(QFileIconProvider::Drive)));
      }
      break;
    case nkFolder:
      AddFolderChildren(node, path);
      break;
    case nkNoFolder:
      break;
  }
  node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TShellTreeView::AddFolderChildren(QTreeWidgetItem* node, const QString& path) {
  for (const QFileInfo& folder : FoldersIn(path)) node->addChild(MakeFolderNode(folder));
}

void TShellTreeView::Reread(QTreeWidgetItem* node) {
  const auto kind = static_cast<TNodeKind>(node->data(0, kKindRole).toInt());
  if (kind != nkFolder && kind != nkDesktop) return;
  const QString path = node->data(0, kPathRole).toString();
  // The children listed from the folder, as against the desktop's home and
  // computer nodes, which come first.
  const auto listed = [&path](const QTreeWidgetItem* child) {
    return child->data(0, kKindRole).toInt() == nkFolder &&
           QFileInfo(child->data(0, kPathRole).toString()).absolutePath() == path;
  };
  QMap<QString, QTreeWidgetItem*> kept;
  for (int i = node->childCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* child = node->child(i);
    if (listed(child)) kept.insert(child->data(0, kPathRole).toString(), child);
  }
  int at = 0;
  while (at < node->childCount() && !listed(node->child(at))) ++at;
  for (const QFileInfo& folder : FoldersIn(path)) {
    const QString folderPath = QDir::cleanPath(folder.absoluteFilePath());
    QTreeWidgetItem* child = kept.take(folderPath);
    if (child == nullptr) {
      node->insertChild(at++, MakeFolderNode(folder));
    } else {
      // A node is never taken out and put back: that would lose the
      // selection inside it. Names the listing ranks alike (differing in
      // case only) may come in another order than before, and stay put.
      at = std::max(at, node->indexOfChild(child) + 1);
    }
  }
  for (QTreeWidgetItem* gone : kept) Remove(gone);
}

void TShellTreeView::FolderChanged(const QString& path) {
  changed_.insert(path);
  if (!rereadTimer_.isActive()) rereadTimer_.start();
}

void TShellTreeView::RereadChanged() {
  const QSet<QString> changed = std::exchange(changed_, {});
  RereadWhere([&changed](const QString& path) { return changed.contains(path); });
}

void TShellTreeView::RereadWhere(const std::function<bool(const QString&)>& folderChanged) {
  // Each node before its children, so that the nodes of a folder that is
  // gone are not visited.
  const std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* node) {
    if (!node->data(0, kReadRole).toBool()) return;
    if (folderChanged(node->data(0, kPathRole).toString())) Reread(node);
    for (int i = 0; i < node->childCount(); ++i) visit(node->child(i));
  };
  for (int i = 0; i < topLevelItemCount(); ++i) visit(topLevelItem(i));
}

void TShellTreeView::Remove(QTreeWidgetItem* node) {
  QStringList watched;
  bool holdsCurrent = false;
  const std::function<void(const QTreeWidgetItem*)> visit = [&](const QTreeWidgetItem* item) {
    holdsCurrent = holdsCurrent || item == currentItem();
    const QString path = item->data(0, kPathRole).toString();
    if (item->data(0, kReadRole).toBool() && !path.isEmpty()) watched << path;
    for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
  };
  visit(node);
  // A folder that is gone takes the selection to the folder it was in.
  if (holdsCurrent && node->parent() != nullptr) setCurrentItem(node->parent());
  delete node;
  // The same folder may show under two nodes (the home folder under the
  // desktop and under the computer): it is watched while one is read.
  for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
    if ((*it)->data(0, kReadRole).toBool()) watched.removeAll((*it)->data(0, kPathRole).toString());
  }
  if (!watched.isEmpty()) watcher_.removePaths(watched);
}

void TShellTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F5) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  RereadWhere([](const QString&) { return true; });
  event->accept();
}

// Walks down from the root, taking at each level the child that is the target or lies above it.
// With the desktop as root and no closer match, "/mnt/pics" is reached through Computer, "/" and
// "mnt". When no child leads on, for instance to a hidden folder, it returns false and keeps the
// selection, though nodes passed on the way stay expanded.
bool TShellTreeView::SelectFolder(const QString& path) {
  // Made absolute and cleaned like the stored paths, but links are not resolved, so a folder is
  // found under the path it is listed by.
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QTreeWidgetItem* node = topLevelItem(0);
  while (node != nullptr) {
    const auto kind = static_cast<TNodeKind>(node->data(0, kKindRole).toInt());
    const QString nodePath = node->data(0, kPathRole).toString();
    if ((kind == nkFolder || kind == nkDesktop) && nodePath == target) {
      setCurrentItem(node);
      return true;
    }
    // The node may never have been expanded, so its children are read before they are searched.
    Populate(node);
    QTreeWidgetItem* next = nullptr;
    QTreeWidgetItem* computer = nullptr;
    for (int i = 0; i < node->childCount() && next == nullptr; ++i) {
      QTreeWidgetItem* child = node->child(i);
      const auto childKind = static_cast<TNodeKind>(child->data(0, kKindRole).toInt());
      if (childKind == nkComputer) computer = child;
      // The first match ends the search. Under the desktop root the home node comes first, so a
      // folder inside home is reached through it and not through Computer.
      if (childKind == nkFolder && IsSameOrBelow(target, child->data(0, kPathRole).toString())) next = child;
    }
    // The computer node has no path to compare, so it is tried only when no folder child matches.
    if (next == nullptr) next = computer;
    if (next != nullptr) node->setExpanded(true);
    // Goes one level down; a null node ends the loop.
    node = next;
  }
  return false;
}

void TShellTreeView::mousePressEvent(QMouseEvent* event) {
  // A right click selects the node under the pointer first. There is no
  // shell context menu to open on this platform.
  if (event->button() == Qt::RightButton) {
    // Over empty space itemAt returns null and no node is selected here.
    if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) setCurrentItem(node);
  }
  QTreeWidget::mousePressEvent(event);
}

}  // namespace quorvel::ui
