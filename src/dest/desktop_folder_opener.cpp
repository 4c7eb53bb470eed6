#include "dest/desktop_folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopFolderOpener::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
