#include "dest/output_path.h"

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

bool pathTakenOnDisk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString uniqueOutputPath(const QString& folder, const QString& sourceFileName,
                         const QString& extension, const PathTaken& taken) {
    QString path = joinFolder(folder, replaceExtension(sourceFileName, extension));
    bool first = true;
    while (taken(path)) {
        if (!first) {
            QThread::msleep(10);
        }
        first = false;
        path.insert(path.size() - extension.size(), QStringLiteral("(new)"));
    }
    return path;
}
