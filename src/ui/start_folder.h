#pragma once
// The folder named on the desktop program's command line ("quorvel FOLDER",
// the desktop entry's %f, "Open with" in a file manager).

#include <QString>

#include "ui/folder_tree.h"

namespace quorvel::ui {

// Selects folder (absolute, or relative to the working folder) in tree,
// expanding the nodes above it. Returns "" when it is selected; otherwise
// the reason for the user, naming folder as given ("pics: no such folder"),
// and the selection stays as it was.
QString SelectStartFolder(TShellTreeView& tree, const QString& folder);

}  // namespace quorvel::ui
