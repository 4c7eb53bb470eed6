#include "proc/own_children.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

// How often the wait after SIGTERM looks whether the children have gone.
constexpr int PollMs = 20;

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
    for (const Child& child : targets) {
        signal(child, SIGTERM);
    }
    // A bounded wait: the tools clean up and leave within moments of SIGTERM.
    const QDeadlineTimer deadline(graceMs);
    const auto anyLeft = [&targets] {
        return std::any_of(targets.begin(), targets.end(),
                           [](const Child& child) { return !hasEnded(child); });
    };
    while (anyLeft() && !deadline.hasExpired()) {
        std::vector<pollfd> looks;
        for (const Child& child : targets) {
            if (child.pidfd >= 0) {
                looks.push_back(pollfd{child.pidfd, POLLIN, 0});
            }
        }
        ::poll(looks.data(), looks.size(), PollMs);
    }
    for (const Child& child : targets) {
        if (!hasEnded(child)) {
            signal(child, SIGKILL);
        }
    }
    return true;
}

bool SystemProcessKiller::killByName(const QString& exeName) {
    // Only the tools are ever ended this way, and only those this instance started.
    if (exeName != ToolName::Transcoder && exeName != ToolName::Player) {
        return false;
    }
    return OwnChildren::end(exeName);
}
