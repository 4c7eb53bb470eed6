#include "jobs/output_name_edit.h"

#include "dest/output_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString sourceStem(const QString& sourceName) {
    const qsizetype dot = sourceName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return sourceName;
    }
    const qsizetype first = sourceName.indexOf(sourceName.mid(dot));
    return first > 0 ? sourceName.left(first) : sourceName;
}

QString completeOutputName(const QString& typed, const QString& sourceName,
                           const QString& outputExt, const QString& folder) {
    QString name = typed;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(u'\0'), QLatin1Char('_'));
    if (name.isEmpty() || name.front() == QLatin1Char(' ')) {
        name = sourceStem(sourceName);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot < 0 ? name : name.left(dot);
    if (stem.isEmpty()) {
        // ".avi" alone would leave a name that is only an extension, hidden and nameless.
        stem = sourceStem(sourceName);
    }
    return fitNameBelow(folder, stem, outputExt);
}

bool moveToTrashOrRemove(const QString& path) {
    // Qt builds the home trash inside the user's data folder but does not make that folder;
    // without it, this Qt moves the file into the working folder instead of failing.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (QFile::moveToTrash(path, &inTrash)) {
        if (QDir::isAbsolutePath(inTrash) &&
            QFileInfo(inTrash).absolutePath().contains(QStringLiteral("Trash"))) {
            return !pathTakenOnDisk(path);
        }
        // Not a trash after all: the file goes back and is removed as where no trash exists.
        QFile::rename(inTrash, path);
    }
    QFile::remove(path);
    return !pathTakenOnDisk(path);
}

QString settleNameClash(const QString& folder, const QString& name, const QString& outputExt,
                        const RewriteQuestion& ask, const DiscardFile& discard,
                        const ReservedPath& reserved) {
    const QString stem =
        !outputExt.isEmpty() && name.endsWith(outputExt) ? name.chopped(outputExt.size()) : name;
    const auto clashes = [&](const QString& path) {
        const bool isReserved = reserved && reserved(path);
        if (!isReserved && !pathTakenOnDisk(path)) {
            return false;
        }
        // A folder, a source or a file being written is never rewritten: it takes the "(new)"
        // rule without a question.
        if (!QFileInfo(path).isDir() && !isReserved && ask(path)) {
            // A file that cannot be set aside stays; the conversion then names the job anew.
            discard(path);
            return false;
        }
        return true;
    };
    return newMarkedName(folder, name, stem, name.mid(stem.size()), clashes);
}
