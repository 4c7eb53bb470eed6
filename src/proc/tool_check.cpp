/*
 * Finds out in advance whether a tool can be started and whether the data folder takes files. Each
 * check returns an empty string when nothing is wrong, otherwise a text with the reason; the first
 * two wrap it in a full message with advice. The folder check makes a real temporary file and
 * passes it to fillProblem(), so the answer comes from an actual write and not from permission
 * bits.
 */
#include "proc/tool_check.h"

#include "proc/tool_names.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

// About what a probe writes into its scratch file.
constexpr qsizetype ScratchBytes = 64 * 1024;

QString roleOf(const QString& program) {
    return program == ToolName::Player ? QStringLiteral("player") : QStringLiteral("transcoder");
}

} // namespace

QString toolProblem(const QString& exeDir, const QString& program) {
    const QString path = QDir(exeDir).filePath(program);
    const QFileInfo info(path);
    const QString tool = roleOf(program) + QLatin1Char(' ') + program;
    const QString reinstall =
        QStringLiteral("\r\n\r\nReinstall Movaro so that %1 lies beside it.").arg(program);
    if (!info.exists()) {
        // Both values go in with one arg() call, so a "%1" inside the path stays as it is.
        return QStringLiteral("Movaro cannot find its %1: there is no file %2.").arg(tool, path) +
               reinstall;
    }
    // This comes before the execute test because a folder usually has its execute bit set and
    // would pass there.
    if (!info.isFile()) {
        return QStringLiteral("Movaro cannot start its %1: %2 is not a program file.")
                   .arg(tool, path) +
               reinstall;
    }
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        return QStringLiteral("Movaro cannot start its %1: %2 is not executable.").arg(tool, path) +
               QStringLiteral("\r\n\r\nMake it executable (chmod +x), or reinstall Movaro.");
    }
    return {};
}

QString dataFolderProblem(const QString& folder) {
    QString reason;
    // Nothing is created until open(), which replaces the X's with a unique name; the destructor
    // removes the file on every return.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".movaro-write-check-XXXXXX")));
    if (!QFileInfo(folder).isDir()) {
        reason = QFileInfo::exists(folder) ? QStringLiteral("it is not a folder")
                                           : QStringLiteral("the folder does not exist");
    } else if (!file.open()) {
        reason = file.errorString();
    } else {
        reason = fillProblem(file);
    }
    if (reason.isEmpty()) {
        return {};
    }
    return QStringLiteral("Movaro cannot write in its data folder %1: %2.").arg(folder, reason) +
           QStringLiteral("\r\n\r\nFiles are checked there before they are added. Free some "
                          "space or make the folder writable, then try again.");
}

QString fillProblem(QFileDevice& file) {
    const QByteArray block(ScratchBytes, '\0');
    // A short write counts as failure, 65536 bytes being expected, and flush() brings out errors
    // on bytes Qt still held in its buffer.
    if (file.write(block) != block.size() || !file.flush()) {
        return file.errorString();
    }
    return {};
}
