#include "dest/output_path.h"

#include "records/job_list_model.h"

#include <QDir>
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

QString newMarkedName(const QString& folder, const QString& name, const QString& stem,
                      const QString& tail, const PathTaken& taken) {
    QString marked = tail;
    QString current = name;
    bool first = true;
    while (taken(joinFolder(folder, current))) {
        if (!first) {
            QThread::msleep(10);
        }
        first = false;
        marked.prepend(QStringLiteral("(new)"));
        current = fitNameBelow(folder, stem, marked);
    }
    return current;
}

QString uniqueOutputPath(const QString& folder, const QString& sourceFileName,
                         const QString& extension, const PathTaken& taken) {
    const qsizetype dot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? sourceFileName : sourceFileName.left(dot);
    return joinFolder(folder, newMarkedName(folder, fitNameBelow(folder, stem, extension), stem,
                                            extension, taken));
}

namespace {

// A bound on the "-1" renames; no real folder holds that many clashes.
constexpr int MaxRenames = 10000;

// The output path with "-1" put in front of its extension.
QString withClashSuffix(const QString& path, const QString& ext) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString suffix = QStringLiteral("-1");
    if (!ext.isEmpty() && name.endsWith(ext)) {
        return folder + fitNameBelow(folder, name.chopped(ext.size()), suffix + ext);
    }
    // A name edited to another extension: the suffix goes before the name's own extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        return folder + fitNameBelow(folder, name.left(dot), suffix + name.mid(dot));
    }
    return folder + fitNameBelow(folder, name, suffix);
}

} // namespace

std::optional<QString> clashFreeOutputPath(const QString& outputPath, const QString& outputExt,
                                           const PathTaken& taken, QString* lastTried) {
    QString path = outputPath;
    for (int renames = 0; taken(path); ++renames) {
        const QString next = withClashSuffix(path, outputExt);
        if (next == path || renames == MaxRenames) {
            if (lastTried != nullptr) {
                *lastTried = path;
            }
            return std::nullopt;
        }
        path = next;
    }
    return path;
}

bool pathReservedByJobs(const JobListModel& model, const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // Two spellings of one file: the same text once cleaned, or the same file once links and
    // "." and ".." are resolved. Only a file that is there has another spelling, so the rows'
    // real paths are looked up only then: a new output name costs no system call per row, which
    // on a list of many thousands would be seconds at each job's start.
    const QString clean = QDir::cleanPath(path);
    const QString real = QFileInfo(path).canonicalFilePath();
    const auto same = [&clean, &real](const QString& other) {
        if (other.isEmpty()) {
            return false;
        }
        if (QDir::cleanPath(other) == clean) {
            return true;
        }
        return !real.isEmpty() && QFileInfo(other).canonicalFilePath() == real;
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        const TStartRecord& record = model.record(row);
        if (same(record.SourcePath) || (model.isConverting(row) && same(record.OutputPath))) {
            return true;
        }
    }
    return false;
}
