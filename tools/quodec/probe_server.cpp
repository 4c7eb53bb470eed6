#include "probe_server.h"

#include "options.h"
#include "probe_channel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quodec {

namespace {

using Clock = std::chrono::steady_clock;

// At most this many descriptors are read from one record; a probe brings exactly one.
constexpr int MaxPassedFds = 4;

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdSignal(int pidfd, int number) {
    ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0);
}

void closeFrom(int first) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0) == 0) {
        return;
    }
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < last; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

struct Child {
    std::uint32_t id = 0;
    pid_t pid = 0;
    int pidfd = -1;
    bool limited = false;
    Clock::time_point deadline;
    bool stopping = false; // SIGTERM sent; SIGKILL at killAt
    Clock::time_point killAt;
    bool timedOut = false;
};

class Server final {
public:
    Server(int channel, const JobRunner& runJob)
        : channel_(channel)
        , runJob_(runJob) {}

    int run();

private:
    bool receive();
    void startProbe(const std::string& record, int output);
    void stopProbe(std::uint32_t id);
    void reap(Child& child);
    void keepTime();
    int pollTimeoutMs() const;
    bool report(const probe_channel::Report& report);
    void refuse(std::uint32_t id) { report({id, probe_channel::How::Refused, 0, false}); }
    void endAll();
    [[noreturn]] void becomeJob(std::vector<std::string> arguments, int output);

    int channel_;
    const JobRunner& runJob_;
    pid_t self_ = ::getpid();
    sigset_t startMask_{};
    int signals_ = -1;
    bool quit_ = false;
    std::vector<Child> children_;
};

int Server::run() {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(channel_, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_SEQPACKET) {
        std::fputs("Error: the probe server runs only when Movaro starts it.\n", stderr);
        return 2;
    }
    // Without pidfds a child could not be stopped safely: the application probes by itself.
    const int ownPidfd = pidfdOpen(self_);
    if (ownPidfd < 0) {
        std::fputs("Error: the probe server needs pidfds, which this system does not have.\n",
                   stderr);
        return 1;
    }
    ::close(ownPidfd);
    // Whatever else the application let us inherit is none of the server's business.
    closeFrom(channel_ + 1);

    // Stop signals come in through a descriptor, so the loop below is all there is.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, &startMask_);
    signals_ = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string hello = probe_channel::encodeHello();
    if (signals_ < 0 || ::send(channel_, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) {
        return 1;
    }

    while (!quit_) {
        std::vector<pollfd> looks{{channel_, POLLIN, 0}, {signals_, POLLIN, 0}};
        for (const Child& child : children_) {
            looks.push_back({child.pidfd, POLLIN, 0});
        }
        const int ready = ::poll(looks.data(), looks.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (looks[1].revents != 0) {
            break;
        }
        // Ended children first: their slots are free before new records come in.
        for (size_t i = 2; i < looks.size(); ++i) {
            if (looks[i].revents != 0) {
                reap(children_[i - 2]);
            }
        }
        children_.erase(std::remove_if(children_.begin(), children_.end(),
                                       [](const Child& child) { return child.pid == 0; }),
                        children_.end());
        if (looks[0].revents != 0 && !receive()) {
            break;
        }
        keepTime();
    }
    endAll();
    return 0;
}

// Reads one record; false when the application's end is closed or broken.
bool Server::receive() {
    std::string record(probe_channel::MaxRecordBytes + 1, '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxPassedFds)];
    iovec part{record.data(), record.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(channel_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got < 0) {
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (got == 0) {
        return false;
    }
    record.resize(static_cast<size_t>(got));

    std::vector<int> passed;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
         item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS) {
            const size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof fd);
                passed.push_back(fd);
            }
        }
    }
    const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    const char kind = probe_channel::kindOf(record);
    if (whole && kind == 'P' && passed.size() == 1) {
        startProbe(record, passed.front());
        return true;
    }
    for (const int fd : passed) {
        ::close(fd);
    }
    if (whole && kind == 'S') {
        if (const auto id = probe_channel::decodeStop(record)) {
            stopProbe(*id);
        }
    } else if (kind == 'P') {
        if (const auto id = probe_channel::requestId(record)) {
            refuse(*id);
        }
    }
    return true;
}

void Server::startProbe(const std::string& record, int output) {
    const auto request = probe_channel::decodeRequest(record);
    if (!request || !startsWithLaunchToken(request->arguments) ||
        children_.size() >= probe_channel::MaxRunning) {
        ::close(output);
        if (const auto id = probe_channel::requestId(record)) {
            refuse(*id);
        }
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeJob(request->arguments, output);
    }
    ::close(output);
    if (pid < 0) {
        refuse(request->id);
        return;
    }
    Child child;
    child.id = request->id;
    child.pid = pid;
    child.pidfd = pidfdOpen(pid);
    if (child.pidfd < 0) {
        // Not a child the server could stop: it goes at once.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        refuse(request->id);
        return;
    }
    if (request->timeLimitMs > 0) {
        child.limited = true;
        child.deadline = Clock::now() + std::chrono::milliseconds(request->timeLimitMs);
    }
    children_.push_back(child);
}

// Runs in the forked child: it keeps only its output, standard input and what the job itself
// opens, and ends without the libraries' destructors (nothing of them is the job's to run).
void Server::becomeJob(std::vector<std::string> arguments, int output) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self_) {
        ::_exit(127);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &standard, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &startMask_, nullptr);
    if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    closeFrom(STDERR_FILENO + 1);
    const int code = runJob_(std::move(arguments));
    std::fflush(nullptr);
    ::_exit(code);
}

void Server::stopProbe(std::uint32_t id) {
    for (Child& child : children_) {
        if (child.id == id && child.pid != 0 && !child.stopping) {
            pidfdSignal(child.pidfd, SIGTERM);
            child.stopping = true;
            child.killAt = Clock::now() + std::chrono::milliseconds(probe_channel::StopGraceMs);
        }
    }
}

void Server::reap(Child& child) {
    int status = 0;
    const pid_t gone = ::waitpid(child.pid, &status, WNOHANG);
    if (gone != child.pid) {
        return;
    }
    probe_channel::Report ended;
    ended.id = child.id;
    ended.timedOut = child.timedOut;
    if (WIFSIGNALED(status)) {
        ended.how = probe_channel::How::Signalled;
        ended.value = WTERMSIG(status);
    } else {
        ended.how = probe_channel::How::Exited;
        ended.value = WEXITSTATUS(status);
    }
    ::close(child.pidfd);
    child.pid = 0;
    child.pidfd = -1;
    if (!report(ended)) {
        quit_ = true;
    }
}

// A probe past its time limit is asked to stop, and killed after the grace period.
void Server::keepTime() {
    const auto now = Clock::now();
    for (Child& child : children_) {
        if (child.stopping) {
            if (now >= child.killAt) {
                pidfdSignal(child.pidfd, SIGKILL);
                child.killAt = Clock::time_point::max();
            }
        } else if (child.limited && now >= child.deadline) {
            child.timedOut = true;
            pidfdSignal(child.pidfd, SIGTERM);
            child.stopping = true;
            child.killAt = now + std::chrono::milliseconds(probe_channel::StopGraceMs);
        }
    }
}

int Server::pollTimeoutMs() const {
    auto next = Clock::time_point::max();
    for (const Child& child : children_) {
        if (child.stopping) {
            next = std::min(next, child.killAt);
        } else if (child.limited) {
            next = std::min(next, child.deadline);
        }
    }
    if (next == Clock::time_point::max()) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // Rounded up, so a wake-up never comes just before the moment it waits for.
    return static_cast<int>(std::max<long long>(0, left + 1));
}

bool Server::report(const probe_channel::Report& ended) {
    const std::string record = probe_channel::encodeReport(ended);
    ssize_t sent = -1;
    do {
        sent = ::send(channel_, record.data(), record.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0;
}

void Server::endAll() {
    for (Child& child : children_) {
        if (child.pid != 0) {
            pidfdSignal(child.pidfd, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
            ::close(child.pidfd);
        }
    }
    children_.clear();
}

} // namespace

int runProbeServer(int channel, const JobRunner& runJob) {
    Server server(channel, runJob);
    return server.run();
}

} // namespace quodec
