#include "proc/kill_by_name.h"

#include "proc/process_killer.h"
#include "proc/tool_names.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel marks the executable of a replaced binary with this suffix.
const QString DeletedSuffix = QStringLiteral(" (deleted)");

// How often the wait after SIGTERM looks whether the processes have gone.
constexpr int PollMs = 20;

QString linkTarget(pid_t pid) {
    char buffer[4096];
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + "/exe";
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size <= 0) {
        return {};
    }
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(size)));
}

// The path a process's link would show for the file: symbolic links resolved.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// Still running this executable: a process that has ended (a zombie has no executable link)
// or whose number was taken by another program no longer counts.
bool stillRuns(pid_t pid, const QString& wanted) {
    return executableMatches(linkTarget(pid), wanted);
}

} // namespace

bool executableMatches(const QString& linkTarget, const QString& wantedPath) {
    if (linkTarget.isEmpty() || wantedPath.isEmpty()) {
        return false;
    }
    QString path = linkTarget;
    if (path.endsWith(DeletedSuffix)) {
        path.chop(DeletedSuffix.size());
    }
    return path == wantedPath;
}

std::vector<pid_t> FindToolProcesses(const QString& executablePath) {
    const QString wanted = resolved(executablePath);
    const pid_t self = getpid();
    const uid_t user = getuid();
    std::vector<pid_t> found;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const auto pid = static_cast<pid_t>(entry.toInt(&isPid));
        if (!isPid || pid <= 0 || pid == self) {
            continue;
        }
        const QByteArray procDir = QByteArrayLiteral("/proc/") + entry.toLatin1();
        struct stat info {};
        if (stat(procDir.constData(), &info) != 0 || info.st_uid != user) {
            continue;
        }
        if (stillRuns(pid, wanted)) {
            found.push_back(pid);
        }
    }
    return found;
}

bool KillProcessByName(const QString& executablePath, int graceMs) {
    const QString wanted = resolved(executablePath);
    const std::vector<pid_t> pids = FindToolProcesses(wanted);
    if (pids.empty()) {
        return false;
    }
    for (pid_t pid : pids) {
        ::kill(pid, SIGTERM);
    }
    // A bounded wait: the tools clean up and leave within moments of SIGTERM.
    const QDeadlineTimer deadline(graceMs);
    auto anyLeft = [&] {
        for (pid_t pid : pids) {
            if (stillRuns(pid, wanted)) {
                return true;
            }
        }
        return false;
    };
    while (anyLeft() && !deadline.hasExpired()) {
        QThread::msleep(PollMs);
    }
    bool allGone = true;
    for (pid_t pid : pids) {
        if (stillRuns(pid, wanted)) {
            allGone = ::kill(pid, SIGKILL) == 0 && allGone;
        }
    }
    return allGone;
}

SystemProcessKiller::SystemProcessKiller(QString exeDir)
    : exeDir_(std::move(exeDir)) {}

bool SystemProcessKiller::killByName(const QString& exeName) {
    // Only the tools are ever ended this way; another instance of the application never is.
    if (exeName != ToolName::Transcoder && exeName != ToolName::Player) {
        return false;
    }
    return KillProcessByName(QDir(exeDir_).filePath(exeName));
}
