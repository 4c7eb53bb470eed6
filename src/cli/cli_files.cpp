/*
 * Turns the paths of a command line into a list of source files, working with the bytes of their
 * names. Each named path is matched to its original argument and made absolute; then a folder is
 * walked recursively, while anything else is checked by sourceFileProblem and goes to the result
 * or to the refused list. Files found in a folder are chosen by type and name ending alone.
 */
#include "cli/cli_files.h"

#include "jobs/source_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// What the Add dialog's second filter offers.
const QStringList VideoPatterns{
    QStringLiteral("*.flv"), QStringLiteral("*.mp4"),  QStringLiteral("*.m4v"),
    QStringLiteral("*.mkv"), QStringLiteral("*.webm"), QStringLiteral("*.avi"),
    QStringLiteral("*.mov"), QStringLiteral("*.wmv"),  QStringLiteral("*.mpg"),
    QStringLiteral("*.3gp"), QStringLiteral("*.ts")};

bool isVideoName(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    for (const QString& pattern : VideoPatterns) {
        // Dropping the star leaves the ending: "*.mp4" becomes ".mp4", which "CLIP.MP4" matches
        // once in lower case.
        if (lower.endsWith(pattern.mid(1).toLatin1())) {
            return true;
        }
    }
    return false;
}

// The video files below a folder, walked by the bytes of their names (so that a name that is
// not UTF-8 is found too), links followed, each folder visited once.
void collectFolder(const QByteArray& folder, const QString& aliasFolder, QStringList& found,
                   QSet<QPair<dev_t, ino_t>>& seen) {
    // stat follows links, so a link to a folder yields the device and inode of its target, and a
    // link back to a parent is recognised as seen.
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || seen.contains({info.st_dev, info.st_ino})) {
        return;
    }
    seen.insert({info.st_dev, info.st_ino});
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return;
    }
    // The names are gathered and the folder closed before going deeper, so a deep tree does not
    // keep one folder open per level.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names << name;
        }
    }
    ::closedir(dir);
    // readdir promises no order. Sorting is by bytes, so "B.mp4" comes before "a.mp4".
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QByteArray path = folder + '/' + name;
        struct stat entry {};
        // A link whose target is gone ends up here and is passed over.
        if (::stat(path.constData(), &entry) != 0) {
            continue;
        }
        if (S_ISDIR(entry.st_mode)) {
            collectFolder(path, aliasFolder, found, seen);
        } else if (S_ISREG(entry.st_mode) && isVideoName(name)) {
            found << usableLocalPath(path, aliasFolder);
        }
    }
}

} // namespace

QStringList collectFiles(const QList<QByteArray>& raw, const QStringList& named,
                         const QString& aliasFolder, std::vector<RefusedFile>& refused) {
    QStringList files;
    for (const QString& name : named) {
        QByteArray bytes = QFile::encodeName(name);
        // Decoding a name that is not UTF-8 can lose bytes, and encoding it again would name
        // another file; the argument that decodes to this name still has the right ones.
        for (const QByteArray& argument : raw) {
            if (QFile::decodeName(argument) == name) {
                bytes = argument;
                break;
            }
        }
        if (!bytes.startsWith('/')) {
            bytes = QFile::encodeName(QDir::currentPath()) + '/' + bytes;
        }
        const QString path = usableLocalPath(bytes, aliasFolder);
        const QFileInfo info(path);
        if (info.isDir()) {
            QSet<QPair<dev_t, ino_t>> seen;
            QByteArray folder = bytes;
            // "/videos//" becomes "/videos", but "/" alone is kept.
            while (folder.size() > 1 && folder.endsWith('/')) {
                folder.chop(1);
            }
            collectFolder(folder, aliasFolder, files, seen);
        } else if (const QString problem = sourceFileProblem(path); problem.isEmpty()) {
            files << QDir::cleanPath(info.absoluteFilePath());
        } else {
            refused.push_back({QDir::cleanPath(path), problem});
        }
    }
    return files;
}
