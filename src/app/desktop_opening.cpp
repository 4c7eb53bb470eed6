/*
 * Wraps local folder paths as file URLs for the shared opener and words the message shown when an
 * opening fails.
 */
#include "app/desktop_opening.h"

#include "platform/url_opener.h"

#include <QFileInfo>
#include <QUrl>

// fromLocalFile keeps a '#' or '?' in the folder's name as part of the path.
bool UrlFolderOpener::openFolder(const QString& folder) {
    return opener_.openUrl(QUrl::fromLocalFile(folder));
}

QString openFailureText(const QUrl& url, const QString& reason) {
    QString what;
    if (!url.isLocalFile()) {
        what = QStringLiteral("No web browser could open %1.").arg(url.toDisplayString());
    } else if (QFileInfo(url.toLocalFile()).isDir()) {
        what = NoFileManagerText.arg(url.toLocalFile());
    } else {
        what = QStringLiteral("No web browser could open the help page %1.").arg(url.toLocalFile());
    }
    return what + QStringLiteral("\r\n\r\n") + reason;
}
