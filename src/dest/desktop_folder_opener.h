#pragma once

#include "dest/folder_opener.h"

// Hands the folder to the desktop as a file URL; no command line is ever built from it.
class DesktopFolderOpener final : public FolderOpener {
public:
    bool openFolder(const QString& folder) override;
};
