/*
 * Brings file names that arrive as raw bytes into a form Qt can open, and says why a path cannot
 * be a source. Command-line arguments are made absolute and then pass through the same link rule
 * that serves any other raw path. The check of a source stands apart and relies on stat() alone.
 */
#include "jobs/source_name.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The fully encoded form is plain ASCII, so toLatin1() loses nothing, and "%E9" comes back as the
// single byte E9.
QByteArray localPathBytes(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString usableLocalPath(const QByteArray& path, const QString& aliasFolder) {
    const QString decoded = QFile::decodeName(path);
    // The round trip is the test: an invalid byte decodes to U+FFFD, which encodes as three other
    // bytes, so the result differs from the input.
    if (QFile::encodeName(decoded) == path || aliasFolder.isEmpty()) {
        return decoded;
    }
    // Hashing the whole path keeps apart files whose names look alike once decoded, and leads the
    // same path to the same folder.
    const QString folder =
        QDir(aliasFolder)
            .filePath(QString::fromLatin1(
                QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16)));
    const QString link = QDir(folder).filePath(QFileInfo(decoded).fileName());
    if (!QDir().mkpath(folder)) {
        return decoded;
    }
    // symlink() fails where a name already exists, so a link left from an earlier call is removed
    // first; finding none is no error.
    const QByteArray linkBytes = QFile::encodeName(link);
    ::unlink(linkBytes.constData());
    if (::symlink(path.constData(), linkBytes.constData()) != 0) {
        return decoded;
    }
    return link;
}

QStringList commandLineFiles(const QList<QByteArray>& arguments, const QByteArray& currentFolder,
                             const QString& aliasFolder) {
    QStringList files;
    for (const QByteArray& argument : arguments) {
        // Joined to the current folder, an empty argument would name that folder itself.
        if (argument.isEmpty()) {
            continue;
        }
        const QByteArray path =
            argument.startsWith('/') ? argument : currentFolder + '/' + argument;
        // Whatever it is, it is named: the adding says why what is not a file is refused.
        files << usableLocalPath(path, aliasFolder);
    }
    return files;
}

QString sourceFileProblem(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // Copied at once, before another call can change errno.
        const int error = errno;
        if (error == ENOENT) {
            // A link whose target is gone is as good as no file.
            return QStringLiteral("no such file");
        }
        return QString::fromLocal8Bit(std::strerror(error)).toLower();
    }
    if (S_ISDIR(info.st_mode)) {
        return QStringLiteral("a folder, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("not a regular file");
    }
    return {};
}
