#pragma once
// The folder named on the desktop program's command line ("quorvel FOLDER",
// the desktop entry's %f, "Open with" in a file manager), or dropped on its
// window from a file manager.

#include <QMimeData>
#include <QString>

#include "ui/folder_tree.h"

namespace quorvel::ui {

// Selects folder (absolute, or relative to the working folder) in tree,
// expanding the nodes above it. Returns "" when it is selected; otherwise
// the reason for the user, naming folder as given ("pics: no such folder"),
// and the selection stays as it was.
QString SelectStartFolder(TShellTreeView& tree, const QString& folder);

// The folder a drop names: its first local file or folder, a file meaning
// the folder it lies in. "" when it names none (no local path, a web
// address).
QString DroppedFolder(const QMimeData& data);

}  // namespace quorvel::ui
