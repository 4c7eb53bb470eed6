#include "proc/own_children.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Child {
    QString program;
    pid_t pid = 0;
    int pidfd = -1; // -1 where the kernel has no pidfd_open
};

std::vector<Child>& children() {
    static std::vector<Child> list;
    return list;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void signal(const Child& child, int number) {
#ifdef SYS_pidfd_send_signal
    if (child.pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, child.pidfd, number, nullptr, 0);
        return;
    }
#endif
    // Without a pidfd the number is still ours: a child keeps it until it is reaped, and it
    // is forgotten when reaped.
    ::kill(child.pid, number);
}

// Ended: its pidfd reads as ready, or (without one) it is no longer there to be signalled.
bool hasEnded(const Child& child) {
    if (child.pidfd >= 0) {
        pollfd look{child.pidfd, POLLIN, 0};
        return ::poll(&look, 1, 0) > 0;
    }
    return ::kill(child.pid, 0) != 0 && errno == ESRCH;
}

std::vector<Child> runningChildren(const QString& program) {
    std::vector<Child> found;
    for (const Child& child : children()) {
        if (child.program == program && !hasEnded(child)) {
            found.push_back(child);
        }
    }
    return found;
}

bool isListed(pid_t pid) {
    return std::any_of(children().begin(), children().end(),
                       [pid](const Child& child) { return child.pid == pid; });
}

} // namespace

void OwnChildren::add(const QString& program, pid_t pid) {
    if (pid > 0) {
        children().push_back(Child{program, pid, openPidfd(pid)});
    }
}

void OwnChildren::remove(pid_t pid) {
    auto& list = children();
    for (auto it = list.begin(); it != list.end();) {
        if (it->pid == pid) {
            if (it->pidfd >= 0) {
                ::close(it->pidfd);
            }
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<pid_t> OwnChildren::running(const QString& program) {
    std::vector<pid_t> pids;
    for (const Child& child : runningChildren(program)) {
        pids.push_back(child.pid);
    }
    return pids;
}

bool OwnChildren::end(const QString& program, int graceMs) {
    const std::vector<Child> targets = runningChildren(program);
    if (targets.empty()) {
        return false;
    }
    // The forced end comes from a timer, so the caller's thread never waits. Each child is
    // held by a pidfd of its own until then: the list's copy goes when the child is reaped.
    auto held = std::make_shared<std::vector<Child>>();
    for (const Child& child : targets) {
        signal(child, SIGTERM);
        Child copy = child;
        copy.pidfd = child.pidfd >= 0 ? ::fcntl(child.pidfd, F_DUPFD_CLOEXEC, 0) : -1;
        held->push_back(copy);
    }
    QTimer::singleShot(graceMs, [held] {
        for (const Child& child : *held) {
            // Without a pidfd the number is only used while the child is still ours.
            const bool stillOurs = child.pidfd >= 0 || isListed(child.pid);
            if (stillOurs && !hasEnded(child)) {
                signal(child, SIGKILL);
            }
            if (child.pidfd >= 0) {
                ::close(child.pidfd);
            }
        }
    });
    return true;
}

bool OwnChildren::anyRunning() {
    return std::any_of(children().begin(), children().end(),
                       [](const Child& child) { return !hasEnded(child); });
}

bool SystemProcessKiller::killByName(const QString& exeName) {
    // Only the tools are ever ended this way, and only those this instance started.
    if (exeName != ToolName::Transcoder && exeName != ToolName::Player) {
        return false;
    }
    return OwnChildren::end(exeName);
}
