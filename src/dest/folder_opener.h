#pragma once

#include <QString>

// What the user is told when no file manager took a folder (%1).
inline const QString NoFileManagerText =
    QStringLiteral("No file manager could open the folder %1.");

// Shows a folder in the desktop's file manager. Tests use a fake.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // False when no file manager took the folder.
    virtual bool openFolder(const QString& folder) = 0;
};
