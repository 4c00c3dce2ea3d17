#pragma once
// The folder named on the desktop program's command line ("quorvel FOLDER",
// the desktop entry's %f, "Open with" in a file manager), dropped on its
// window from a file manager, or typed or pasted into its path field.

#include <QMimeData>
#include <QString>

#include "ui/folder_tree.h"

namespace quorvel::ui {

// Selects folder (absolute, or relative to the working folder) in tree,
// expanding the nodes above it. Returns "" when it is selected; otherwise
// the reason for the user, naming folder as given ("pics: no such folder"),
// and the selection stays as it was.
QString SelectStartFolder(TShellTreeView& tree, const QString& folder);

// Selects the folder typed (or pasted) in tree, as SelectStartFolder does:
// spaces and line ends around it go, a file URL (as file managers copy)
// means its local path, and "~" the home folder. A path that is not a
// full one is refused (it would depend on the program's working folder).
// Returns "" when it is selected, otherwise the reason, naming what was
// typed.
QString SelectTypedFolder(TShellTreeView& tree, const QString& typed);

// The folder a drop names: its first local file or folder, a file meaning
// the folder it lies in. "" when it names none (no local path, a web
// address).
QString DroppedFolder(const QMimeData& data);

}  // namespace quorvel::ui
