#pragma once

#include <QString>

// Shows a folder in the desktop's file manager. Tests use a fake.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    virtual void openFolder(const QString& folder) = 0;
};
