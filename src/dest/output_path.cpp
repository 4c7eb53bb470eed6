#include "dest/output_path.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

QString joinFolder(const QString& folder, const QString& fileName) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + fileName;
    }
    return folder + QLatin1Char('/') + fileName;
}

QString replaceExtension(const QString& fileName, const QString& extension) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

int fileSystemBytes(const QString& text) {
    return static_cast<int>(QFile::encodeName(text).size());
}

int nameRoomBelow(const QString& folder) {
    const int folderBytes = fileSystemBytes(joinFolder(folder, QString()));
    return qMin(MaxNameBytes, MaxPathBytes - folderBytes);
}

bool leavesRoomForNames(const QString& folder) {
    return nameRoomBelow(folder) >= MinNameRoomBytes;
}

QString fitName(const QString& stem, const QString& tail, int maxBytes) {
    const int tailBytes = fileSystemBytes(tail);
    QString kept = stem;
    int bytes = fileSystemBytes(kept);
    while (!kept.isEmpty() && bytes + tailBytes > maxBytes) {
        // Whole characters only: a surrogate pair goes as one.
        const qsizetype last = kept.size() >= 2 && kept.back().isLowSurrogate() &&
                                       kept.at(kept.size() - 2).isHighSurrogate()
                                   ? 2
                                   : 1;
        bytes -= fileSystemBytes(kept.right(last));
        kept.chop(last);
    }
    return kept + tail;
}

QString fitNameBelow(const QString& folder, const QString& stem, const QString& tail) {
    return fitName(stem, tail, nameRoomBelow(folder));
}

bool pathTakenOnDisk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString uniqueOutputPath(const QString& folder, const QString& sourceFileName,
                         const QString& extension, const PathTaken& taken) {
    const qsizetype dot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? sourceFileName : sourceFileName.left(dot);
    QString tail = extension;
    QString path = joinFolder(folder, fitNameBelow(folder, stem, tail));
    bool first = true;
    while (taken(path)) {
        if (!first) {
            QThread::msleep(10);
        }
        first = false;
        tail.prepend(QStringLiteral("(new)"));
        path = joinFolder(folder, fitNameBelow(folder, stem, tail));
    }
    return path;
}
