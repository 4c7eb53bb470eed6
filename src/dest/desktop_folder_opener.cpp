/*
 * Opens a folder through QDesktopServices and passes its success or failure on.
 */
#include "dest/desktop_folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopFolderOpener::openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
