#include "proc/kill_by_name.h"

#include "proc/process_killer.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper-cases ASCII letters only, like the comparison the tools' names were made for.
QString asciiUpper(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return result;
}

// The kernel marks the executable of a replaced binary with this suffix.
const QString DeletedSuffix = QStringLiteral(" (deleted)");

QString executableOf(const QByteArray& procDir) {
    char buffer[4096];
    const QByteArray link = procDir + "/exe";
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size <= 0) {
        return {};
    }
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(size)));
}

} // namespace

bool executableMatches(const QString& executablePath, const QString& exeName) {
    QString path = executablePath;
    if (path.endsWith(DeletedSuffix)) {
        path.chop(DeletedSuffix.size());
    }
    const QString wanted = asciiUpper(exeName);
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return asciiUpper(fileName) == wanted || asciiUpper(path) == wanted;
}

bool KillProcessByName(const QString& exeName) {
    const pid_t self = getpid();
    const uid_t user = getuid();
    bool result = false;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&isPid));
        if (!isPid || pid <= 0 || pid == self) {
            continue;
        }
        const QByteArray procDir = QByteArrayLiteral("/proc/") + entry.toLatin1();
        struct stat info {};
        if (stat(procDir.constData(), &info) != 0 || info.st_uid != user) {
            continue;
        }
        const QString exe = executableOf(procDir);
        if (exe.isEmpty() || !executableMatches(exe, exeName)) {
            continue;
        }
        result = ::kill(pid, SIGKILL) == 0;
    }
    return result;
}

bool SystemProcessKiller::killByName(const QString& exeName) {
    return KillProcessByName(exeName);
}
