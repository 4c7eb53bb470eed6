/*
 * Decides which folder a destination text stands for and whether it can be used. The checks that
 * take a text resolve it first, so empty and relative texts are judged against userDataDir. Just
 * checkDestination changes the disk, and it makes one folder at most.
 */
#include "dest/destination_check.h"

#include "dest/output_path.h"

#include <QDir>
#include <QFileInfo>

QString defaultDestinationFor(const QString& homeFolder) {
    return joinFolder(homeFolder, QStringLiteral("TOVU"));
}

QString resolveDestination(const QString& text, const QString& userDataDir) {
    if (text.isEmpty()) {
        return userDataDir;
    }
    return QDir::isAbsolutePath(text) ? text : joinFolder(userDataDir, text);
}

bool namesExistingFolder(const QString& text, const QString& userDataDir) {
    return QFileInfo(resolveDestination(text, userDataDir)).isDir();
}

bool topLevelFolderExists(const QString& absolutePath) {
    const QString clean = QDir::cleanPath(absolutePath);
    if (!clean.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // In "/media/usb" the second slash is at 6, which leaves "/media"; "/" and "/media" have none,
    // so the whole path is looked up.
    const qsizetype second = clean.indexOf(QLatin1Char('/'), 1);
    const QString top = second < 0 ? clean : clean.left(second);
    return QFileInfo(top).isDir();
}

QString checkDestination(const QString& text, const QString& defaultDestination,
                         const QString& userDataDir) {
    const QString path = resolveDestination(text, userDataDir);
    if (QFileInfo(path).isDir()) {
        return path;
    }
    // Only the default destination and what lies below it are made on demand; the comparison
    // is by letter case, as paths on Linux are.
    const QString clean = QDir::cleanPath(path);
    const QString defaultClean = QDir::cleanPath(defaultDestination);
    // Joining with an empty name adds the closing slash, so "/home/u/TOVUold" does not pass as
    // lying below "/home/u/TOVU".
    const bool belowDefault =
        clean == defaultClean || clean.startsWith(joinFolder(defaultClean, QString()));
    if (belowDefault && QDir().mkdir(clean) && QFileInfo(clean).isDir()) {
        return path;
    }
    return userDataDir;
}
