/*
 * Checks the folder tree widget and the start-up folder selection against real directories on
 * disk. The tests build small temporary directory trees, root the widget in them with SetRoot,
 * change the disk or the selection, and compare the node texts and Folder() with what is expected.
 * Two helpers read the direct children of a node, so an assertion covers one level at a time.
 * Paths are converted to native separators before they are compared with Folder(). The
 * start-folder test also depends on the process's current directory, which it changes and puts
 * back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/errors.h"
#include "ui/folder_tree.h"
#include "ui/start_folder.h"

namespace quorvel::ui {
namespace {

// Texts come in display order, so comparing the list checks the sorting as well as the contents. A
// node with no children gives an empty list.
QStringList ChildTexts(const QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// Compares the whole text, case included, among direct children only. The nullptr for no match
// lets the waiting loops below use it as a test for presence.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text) {
  for (int i = 0; i < node->childCount(); ++i) {
    if (node->child(i)->text(0) == text) return node->child(i);
  }
  return nullptr;
}

TEST(FolderTree, StartsAtTheDesktopFromWhichEveryFolderIsReachable) {
  TShellTreeView tree;
  EXPECT_EQ(tree.Root(), QStringLiteral("rfDesktop"));
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The desktop location may name a directory that does not exist, as on an account without a
  // desktop; the tree is then expected to start at the home folder.
  const QString want = QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(QDir::cleanPath(want)));
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
  EXPECT_TRUE(tree.SelectFolder(QDir::homePath()));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(QDir::cleanPath(QDir::homePath())));
  EXPECT_TRUE(tree.SelectFolder(QDir::rootPath()));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(QDir::rootPath()));
  // Made after the tree was built, so selecting it has to find a folder that did not exist at
  // construction.
  QTemporaryDir temp;
  EXPECT_TRUE(tree.SelectFolder(temp.path()));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.path()));
}

TEST(FolderTree, ShowsFoldersOnlyWithoutHiddenOnesReadWhenExpanded) {
  QTemporaryDir temp;
  // mkpath makes the parents too: "A/x" gives A with x inside it. "b" is made first, so the
  // expected order A, b is not the order of creation.
  for (const char* folder : {"b", "A/x", ".hidden"}) ASSERT_TRUE(QDir(temp.path()).mkpath(folder));
  QFile file(temp.filePath(QStringLiteral("c.jpg")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  TShellTreeView tree;
  tree.SetRoot(temp.path());
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(tree.currentItem(), root);
  // The hidden folder and c.jpg are both absent, and the root node is already read after SetRoot
  // without being expanded here.
  EXPECT_EQ(ChildTexts(root), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
  QTreeWidgetItem* a = Child(root, QStringLiteral("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->childCount(), 0) << "read when first expanded, not before";
  a->setExpanded(true);
  EXPECT_EQ(ChildTexts(a), QStringList{QStringLiteral("x")});
  // Collapsed and expanded again, the node is read again then and there,
  // before any word from the watcher.
  QTreeWidgetItem* x = a->child(0);
  // The expanded state marks this node: a replacement built during the second read would come up
  // collapsed.
  x->setExpanded(true);
  // "w" sorts before "x" and "y" after it, so x has to move from index 0 to index 1 while
  // remaining the same item.
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("A/w")));
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("A/y")));
  a->setExpanded(false);
  a->setExpanded(true);
  EXPECT_EQ(ChildTexts(a), (QStringList{QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y")}));
  EXPECT_EQ(a->child(1), x) << "a folder still there keeps its node";
  EXPECT_TRUE(x->isExpanded());
}

// The tree follows the disk while it is open: a folder made appears, one
// removed goes (with the selection moving to the folder it was in), in a
// node read before; F5 reads every such node at once. (Labelled
// removes-watched-folders: tests/ui/CMakeLists.txt.)
TEST(FolderTreeWatch, FollowsFoldersMadeAndRemovedWhileItIsOpen) {
  QTemporaryDir temp;
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("old/inner")));
  TShellTreeView tree;
  tree.SetRoot(temp.path());
  QTreeWidgetItem* root = tree.topLevelItem(0);
  QTreeWidgetItem* old = Child(root, QStringLiteral("old"));
  ASSERT_NE(old, nullptr);
  old->setExpanded(true);
  // Selects old/inner, two levels below the root. Removing "old" takes away both levels, so the
  // selection has to climb to the root folder.
  tree.setCurrentItem(old->child(0));

  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("made while open")));
  // qWaitFor runs the event loop, which the change notification needs to arrive, and returns as
  // soon as the node exists; 10 seconds is only the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Child(root, QStringLiteral("made while open")) != nullptr; }, 10000))
      << ChildTexts(root).join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(ChildTexts(root), (QStringList{QStringLiteral("made while open"), QStringLiteral("old")}));

  ASSERT_TRUE(QDir(temp.filePath(QStringLiteral("old"))).removeRecursively());
  // Looks the node up by name each time instead of using the old pointer, which must not be
  // followed once its node has left the tree.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Child(root, QStringLiteral("old")) == nullptr; }, 10000));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.path())) << "the selection went with it";

  // F5, before the watcher has had a word: the change is there at once.
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("pressed F5")));
  // The key event is handled within this call, so the result can be checked without waiting.
  QTest::keyClick(&tree, Qt::Key_F5);
  EXPECT_EQ(ChildTexts(root), (QStringList{QStringLiteral("made while open"), QStringLiteral("pressed F5")}));
}

// A folder going before the selected one's (as temporary folders come and
// go beside the user's in /tmp) leaves the selection where it was: a node
// taken out and put back lost it, and Convert then had no folder.
TEST(FolderTree, FoldersComingAndGoingBesideKeepTheSelection) {
  QTemporaryDir temp;
  for (const char* folder : {"a", "b", "c/inner"}) ASSERT_TRUE(QDir(temp.path()).mkpath(folder));
  TShellTreeView tree;
  tree.SetRoot(temp.path());
  ASSERT_TRUE(tree.SelectFolder(temp.filePath(QStringLiteral("c/inner"))));
  // Before the refresh the nodes are a, b, c. One goes and one comes before c, and one comes after
  // it, so a single F5 has to merge all three changes around the selected branch.
  ASSERT_TRUE(QDir(temp.filePath(QStringLiteral("b"))).removeRecursively());
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("bb")));
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("d")));
  QTest::keyClick(&tree, Qt::Key_F5);
  EXPECT_EQ(ChildTexts(tree.topLevelItem(0)),
            (QStringList{QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("c"), QStringLiteral("d")}));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.filePath(QStringLiteral("c/inner"))));
}

TEST(FolderTree, RightClickSelects) {
  QTemporaryDir temp;
  ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("sub")));
  TShellTreeView tree;
  tree.resize(300, 200);
  tree.SetRoot(temp.path());
  tree.show();
  // The item needs a laid-out, visible row before its rectangle can be clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  QTreeWidgetItem* sub = tree.topLevelItem(0)->child(0);
  ASSERT_NE(sub, nullptr);
  // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
  // tree itself.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(sub).center());
  EXPECT_EQ(tree.currentItem(), sub);
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.filePath(QStringLiteral("sub"))));
}

TEST(FolderTree, RootDesignations) {
  TShellTreeView tree;
  tree.SetRoot(QStringLiteral("rfNetwork"));
  EXPECT_EQ(tree.Root(), QStringLiteral("rfNetwork"));
  EXPECT_EQ(tree.Folder(), QStringLiteral("Network")) << "a node without a folder gives its name";

  tree.SetRoot(QStringLiteral("rfMyComputer"));
  QTreeWidgetItem* computer = tree.topLevelItem(0);
  EXPECT_TRUE(ChildTexts(computer).contains(QDir::toNativeSeparators(QDir::rootPath())));

  QTemporaryDir temp;
  tree.SetRoot(temp.path());
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.path()));
  // The exception has to leave both the root and the selection untouched, which the next two
  // checks confirm.
  EXPECT_THROW(tree.SetRoot(temp.filePath(QStringLiteral("missing"))), quorvel::Exception);
  EXPECT_EQ(tree.Root(), temp.path()) << "an unknown folder leaves the root as it was";
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.path()));

  tree.SetRoot(QStringLiteral("rfDesktop"));
  // Moves the selection away from where the tree starts, so that a rebuild would show. The next
  // name differs only in case and still counts as the same root.
  ASSERT_TRUE(tree.SelectFolder(QDir::rootPath()));
  tree.SetRoot(QStringLiteral("RFDESKTOP"));
  EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(QDir::rootPath())) << "the same root is not rebuilt";
}

// "quorvel FOLDER": the folder is selected, or the user is told why not and
// the selection stays.
TEST(StartFolder, SelectsTheFolderOrSaysWhyNot) {
  QTemporaryDir temp;
  for (const char* folder : {"pictures/2024 summer", ".cache/thumbs", "root/inside", "elsewhere"}) {
    ASSERT_TRUE(QDir(temp.path()).mkpath(folder));
  }
  QFile file(temp.filePath(QStringLiteral("pictures/a.jpg")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The relative folder names below are resolved against the current directory, which belongs to
  // the whole process.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(temp.path()));

  struct Row {
    const char* folder;
    const char* problem;  // after "<folder>: "; nullptr when selected
    const char* selected;  // relative to temp
  };
  const Row rows[] = {
      {"pictures/2024 summer", nullptr, "pictures/2024 summer"},
      {"./pictures/../pictures/", nullptr, "pictures"},
      {"missing", "no such folder", nullptr},
      {"pictures/a.jpg", "not a folder", nullptr},
      {".cache/thumbs", "a hidden folder, which the folder tree does not show", nullptr},
  };
  TShellTreeView tree;
  const QString before = tree.Folder();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    // Starts each row from the home folder, so a selection left by the row before cannot make this
    // one pass.
    ASSERT_TRUE(tree.SelectFolder(QDir::homePath()));
    // An empty result means the folder was selected; otherwise the text begins with the folder as
    // it was given, as in "missing: no such folder".
    const QString problem = SelectStartFolder(tree, QString::fromUtf8(row.folder));
    if (row.problem == nullptr) {
      EXPECT_EQ(problem, QString());
      EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(temp.filePath(QString::fromUtf8(row.selected))));
    } else {
      EXPECT_EQ(problem, QString::fromUtf8(row.folder) + QStringLiteral(": ") + QString::fromUtf8(row.problem));
      EXPECT_EQ(tree.Folder(), QDir::toNativeSeparators(QDir::homePath())) << "the selection stays";
    }
  }

  tree.SetRoot(temp.filePath(QStringLiteral("root")));
  // This folder exists and is not hidden, but lies beside the new root, so the root is the only
  // reason to refuse it.
  EXPECT_EQ(SelectStartFolder(tree, QStringLiteral("elsewhere")),
            QStringLiteral("elsewhere: cannot be reached in the folder tree from its root \"%1\"")
                .arg(temp.filePath(QStringLiteral("root"))));
  // Still relative to the current directory and not to the tree's root, hence "root/inside" and
  // not "inside".
  EXPECT_EQ(SelectStartFolder(tree, QStringLiteral("root/inside")), QString());
  // Done before temp is destroyed, since its destructor deletes the directory the process would
  // otherwise still be in.
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace quorvel::ui
