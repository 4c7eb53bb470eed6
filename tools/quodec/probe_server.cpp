#include "probe_server.h"

#include "options.h"
#include "probe_channel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/mman.h>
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

// Workers kept at once: the application runs one probe per core, so there is rarely a use for
// more; a probe that finds none free runs alone, as every probe did before workers.
constexpr std::size_t MaxWorkers = 16;
// A worker's heap grows a little with every probe; a fresh one costs a single fork.
constexpr int JobsPerWorker = 256;
// In a worker: standard output and error go to this memory file, the server's socket is here.
constexpr int WorkerSocketFd = 3;

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdSignal(int pidfd, int number) {
    ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0);
}

// One record from `socket`, with the descriptors that came with it (close-on-exec). Returns 1
// for a record, 0 when the peer has closed its end or the socket broke, -1 when there was
// nothing to read (`flags` holds MSG_DONTWAIT) or a signal came first.
int receiveRecord(int socket, int flags, std::string& record, std::vector<int>& passed,
                  bool& whole) {
    record.assign(probe_channel::MaxRecordBytes + 1, '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxPassedFds)];
    iovec part{record.data(), record.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags);
    if (got < 0) {
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
    }
    if (got == 0) {
        return 0;
    }
    record.resize(static_cast<size_t>(got));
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
    whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    return 1;
}

// Copies what was printed into the memory file `text` to `output`, whole.
void copyText(int text, int output) {
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(text, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        at += got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(output, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return; // nobody reads any more
            }
            done += put;
        }
    }
}

// Threads of this process; a worker whose probe left one behind does not run another.
int threadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(tasks);
    return count;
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

// A process that probes one file after another, so the libraries' pages it touches stay
// mapped and its heap warm. It prints into a memory file the server holds too, and copies the
// text to the probe's output once the probe is over; so if it dies in the middle, nothing has
// reached the application yet and the probe runs again alone, in a child of its own, before
// its file can be refused for what an earlier file may have left behind.
struct Worker {
    pid_t pid = 0;
    int pidfd = -1;
    int socket = -1; // the server's end
    int text = -1;   // the memory file the worker prints into
    int jobs = 0;
    bool retiring = false; // given no more work; ends when its socket closes
    // The probe in hand, kept so that it can run again alone.
    bool busy = false;
    probe_channel::Request request;
    int output = -1; // the server's copy of the probe's output
    Clock::time_point deadline;
    bool stopping = false;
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
    void startAlone(const probe_channel::Request& request, int output, std::uint32_t limitMs);
    bool handToWorker(const probe_channel::Request& request, int output);
    Worker* idleWorker();
    void stopProbe(std::uint32_t id);
    void reap(Child& child);
    void hearWorker(Worker& worker);
    void reapWorker(Worker& worker);
    void stopWorkerJob(Worker& worker, bool timedOut);
    void keepTime();
    int pollTimeoutMs() const;
    bool report(const probe_channel::Report& report);
    void refuse(std::uint32_t id) { report({id, probe_channel::How::Refused, 0, false}); }
    void endAll();
    void becomeChild();
    [[noreturn]] void becomeJob(std::vector<std::string> arguments, int output);
    [[noreturn]] void becomeWorker(int socket, int text);

    int channel_;
    const JobRunner& runJob_;
    pid_t self_ = ::getpid();
    sigset_t startMask_{};
    int signals_ = -1;
    bool quit_ = false;
    std::vector<Child> children_;
    std::vector<Worker> workers_;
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
        const size_t firstWorker = looks.size();
        for (const Worker& worker : workers_) {
            looks.push_back({worker.socket, POLLIN, 0});
            looks.push_back({worker.pidfd, POLLIN, 0});
        }
        const int ready = ::poll(looks.data(), looks.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (looks[1].revents != 0) {
            break;
        }
        // Ended children first: their slots are free before new records come in. A worker's
        // report is read before its end, which it may follow closely.
        const size_t childCount = children_.size();
        const size_t workerCount = workers_.size();
        for (size_t i = 0; i < childCount; ++i) {
            if (looks[2 + i].revents != 0) {
                reap(children_[i]);
            }
        }
        for (size_t i = 0; i < workerCount; ++i) {
            if (looks[firstWorker + 2 * i].revents != 0) {
                hearWorker(workers_[i]);
            }
            if (looks[firstWorker + 2 * i + 1].revents != 0) {
                reapWorker(workers_[i]);
            }
        }
        children_.erase(std::remove_if(children_.begin(), children_.end(),
                                       [](const Child& child) { return child.pid == 0; }),
                        children_.end());
        workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                      [](const Worker& worker) { return worker.pid == 0; }),
                       workers_.end());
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
    std::string record;
    std::vector<int> passed;
    bool whole = false;
    const int got = receiveRecord(channel_, MSG_DONTWAIT, record, passed, whole);
    if (got <= 0) {
        return got < 0;
    }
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
    size_t running = children_.size();
    for (const Worker& worker : workers_) {
        running += worker.busy ? 1 : 0;
    }
    if (!request || !startsWithLaunchToken(request->arguments) ||
        running >= probe_channel::MaxRunning) {
        ::close(output);
        if (const auto id = probe_channel::requestId(record)) {
            refuse(*id);
        }
        return;
    }
    if (!handToWorker(*request, output)) {
        startAlone(*request, output, request->timeLimitMs);
    }
}

// Runs a probe in a child of its own, which ends with it. Takes `output`.
void Server::startAlone(const probe_channel::Request& request, int output, std::uint32_t limitMs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeJob(request.arguments, output);
    }
    ::close(output);
    if (pid < 0) {
        refuse(request.id);
        return;
    }
    Child child;
    child.id = request.id;
    child.pid = pid;
    child.pidfd = pidfdOpen(pid);
    if (child.pidfd < 0) {
        // Not a child the server could stop: it goes at once.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        refuse(request.id);
        return;
    }
    if (limitMs > 0) {
        child.limited = true;
        child.deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    }
    children_.push_back(child);
}

// A free worker, started if none is free and there is room for one; null otherwise.
Worker* Server::idleWorker() {
    for (Worker& worker : workers_) {
        if (!worker.busy && !worker.retiring) {
            return &worker;
        }
    }
    if (workers_.size() >= MaxWorkers) {
        return nullptr;
    }
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return nullptr;
    }
    const int text = ::memfd_create("probe-text", MFD_CLOEXEC);
    if (text < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return nullptr;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pair[0]);
        becomeWorker(pair[1], text);
    }
    ::close(pair[1]);
    Worker worker;
    worker.pid = pid;
    worker.pidfd = pid > 0 ? pidfdOpen(pid) : -1;
    worker.socket = pair[0];
    worker.text = text;
    if (worker.pidfd < 0) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(worker.socket);
        ::close(worker.text);
        return nullptr;
    }
    workers_.push_back(worker);
    return &workers_.back();
}

// Gives the probe to a worker; false when none could take it (`output` is still the caller's).
bool Server::handToWorker(const probe_channel::Request& request, int output) {
    Worker* worker = idleWorker();
    if (worker == nullptr) {
        return false;
    }
    if (!probe_channel::sendRecord(worker->socket, probe_channel::encodeRequest(request), output)) {
        // A worker that cannot be reached does no more work.
        worker->retiring = true;
        pidfdSignal(worker->pidfd, SIGKILL);
        return false;
    }
    worker->busy = true;
    worker->request = request;
    worker->output = output;
    worker->deadline = request.timeLimitMs > 0
                           ? Clock::now() + std::chrono::milliseconds(request.timeLimitMs)
                           : Clock::time_point::max();
    ++worker->jobs;
    return true;
}

// What a child does before anything else: it dies with the server and starts from the
// signal dispositions and mask the server was given.
void Server::becomeChild() {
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
}

// Runs in the forked child: it keeps only its output, standard input and what the job itself
// opens, and ends without the libraries' destructors (nothing of them is the job's to run).
void Server::becomeJob(std::vector<std::string> arguments, int output) {
    becomeChild();
    if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    closeFrom(STDERR_FILENO + 1);
    const int code = runJob_(std::move(arguments));
    std::fflush(nullptr);
    ::_exit(code);
}

// Runs in a worker: one probe after another, each printing into the memory file from its
// start, the text copied to the probe's own output at its end, then the exit code reported.
// Between probes it holds standard input, the memory file and its socket, nothing else.
void Server::becomeWorker(int socket, int text) {
    becomeChild();
    if (::dup2(text, STDOUT_FILENO) < 0 || ::dup2(text, STDERR_FILENO) < 0 ||
        ::dup2(socket, WorkerSocketFd) < 0) {
        ::_exit(127);
    }
    closeFrom(WorkerSocketFd + 1);
    for (;;) {
        std::string record;
        std::vector<int> passed;
        bool whole = false;
        int got = -1;
        while (got < 0) {
            got = receiveRecord(WorkerSocketFd, 0, record, passed, whole);
        }
        if (got == 0) {
            ::_exit(0); // the server is gone or let it go
        }
        const auto request = probe_channel::decodeRequest(record);
        if (!whole || !request || passed.size() != 1) {
            ::_exit(127);
        }
        const int output = passed.front();
        ::ftruncate(STDOUT_FILENO, 0);
        ::lseek(STDOUT_FILENO, 0, SEEK_SET);
        const int code = runJob_(request->arguments);
        std::fflush(nullptr);
        // A reader that has gone (a probe given up) must not end the worker.
        std::signal(SIGPIPE, SIG_IGN);
        copyText(STDOUT_FILENO, output);
        ::close(output);
        // Whatever the probe left open is closed, and the signals it took are given back.
        closeFrom(WorkerSocketFd + 1);
        becomeChild();
        probe_channel::Report done;
        done.id = request->id;
        done.how = probe_channel::How::Exited;
        done.value = code;
        if (!probe_channel::sendRecord(WorkerSocketFd, probe_channel::encodeReport(done), -1) ||
            threadCount() != 1) {
            ::_exit(0);
        }
    }
}

// The worker's report of its probe.
void Server::hearWorker(Worker& worker) {
    std::string record;
    std::vector<int> passed;
    bool whole = false;
    const int got = receiveRecord(worker.socket, MSG_DONTWAIT, record, passed, whole);
    for (const int fd : passed) {
        ::close(fd);
    }
    if (got < 0) {
        return;
    }
    const auto done = got > 0 && whole ? probe_channel::decodeReport(record) : std::nullopt;
    if (!done || !worker.busy || done->id != worker.request.id) {
        // Not what a worker says: it does no more work, and a probe in hand runs again
        // alone when it has gone.
        worker.retiring = true;
        pidfdSignal(worker.pidfd, SIGKILL);
        return;
    }
    ::close(worker.output);
    worker.output = -1;
    worker.busy = false;
    probe_channel::Report ended = *done;
    ended.timedOut = worker.timedOut;
    if (worker.stopping || worker.jobs >= JobsPerWorker) {
        // Told to stop, it may carry the stop into its next probe: it goes.
        worker.retiring = true;
        ::shutdown(worker.socket, SHUT_RDWR);
    }
    if (!report(ended)) {
        quit_ = true;
    }
}

// A worker has ended. A probe it had in hand ends as stopped if the server stopped it, and
// otherwise runs again alone, in the time it has left.
void Server::reapWorker(Worker& worker) {
    int status = 0;
    if (::waitpid(worker.pid, &status, WNOHANG) != worker.pid) {
        return;
    }
    if (worker.busy) {
        if (worker.stopping) {
            if (worker.timedOut) {
                copyText(worker.text,
                         worker.output); // as much as a probe says before it is stopped
            }
            ::close(worker.output);
            probe_channel::Report ended;
            ended.id = worker.request.id;
            ended.timedOut = worker.timedOut;
            ended.how =
                WIFSIGNALED(status) ? probe_channel::How::Signalled : probe_channel::How::Exited;
            ended.value = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
            if (!report(ended)) {
                quit_ = true;
            }
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  worker.deadline - Clock::now())
                                  .count();
            const std::uint32_t limitMs =
                worker.request.timeLimitMs == 0
                    ? 0
                    : static_cast<std::uint32_t>(std::max<long long>(1, left));
            startAlone(worker.request, worker.output, limitMs);
        }
        worker.output = -1;
        worker.busy = false;
    }
    ::close(worker.pidfd);
    ::close(worker.socket);
    ::close(worker.text);
    worker.pid = 0;
}

// A worker's probe is stopped the way a probe alone is: SIGTERM, SIGKILL after the grace.
void Server::stopWorkerJob(Worker& worker, bool timedOut) {
    pidfdSignal(worker.pidfd, SIGTERM);
    worker.stopping = true;
    worker.timedOut = timedOut;
    worker.retiring = true;
    worker.killAt = Clock::now() + std::chrono::milliseconds(probe_channel::StopGraceMs);
}

void Server::stopProbe(std::uint32_t id) {
    for (Child& child : children_) {
        if (child.id == id && child.pid != 0 && !child.stopping) {
            pidfdSignal(child.pidfd, SIGTERM);
            child.stopping = true;
            child.killAt = Clock::now() + std::chrono::milliseconds(probe_channel::StopGraceMs);
        }
    }
    for (Worker& worker : workers_) {
        if (worker.busy && worker.request.id == id && !worker.stopping) {
            stopWorkerJob(worker, false);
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
    for (Worker& worker : workers_) {
        if (worker.stopping) {
            if (now >= worker.killAt) {
                pidfdSignal(worker.pidfd, SIGKILL);
                worker.killAt = Clock::time_point::max();
            }
        } else if (worker.busy && now >= worker.deadline) {
            stopWorkerJob(worker, true);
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
    for (const Worker& worker : workers_) {
        if (worker.stopping) {
            next = std::min(next, worker.killAt);
        } else if (worker.busy) {
            next = std::min(next, worker.deadline);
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
    return probe_channel::sendRecord(channel_, probe_channel::encodeReport(ended), -1);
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
    for (Worker& worker : workers_) {
        pidfdSignal(worker.pidfd, SIGKILL);
        ::waitpid(worker.pid, nullptr, 0);
        for (const int fd : {worker.pidfd, worker.socket, worker.text, worker.output}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    workers_.clear();
}

} // namespace

int runProbeServer(int channel, const JobRunner& runJob) {
    Server server(channel, runJob);
    return server.run();
}

} // namespace quodec
