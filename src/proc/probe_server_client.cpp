/*
 * Hands transcoder commands to one kept server process over a socket pair and turns its answers
 * into signals on per-probe objects. A launch leaves the client unready until the hello record
 * arrives; after that, start() sends a request together with the write end of a new pipe, and the
 * probe reads the other end. Output therefore never travels over the channel. A closed channel, a
 * malformed record or a missed deadline leads to drop(), which gives up the server and finishes
 * the probes in flight as Lost. Notifiers and timers drive all this, so it needs a running event
 * loop.
 */
#include "proc/probe_server_client.h"
#include "proc/tool_names.h"
#include "proc/tool_process.h"

#include "launch_token.h"
#include "probe_channel.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

ProbeServerClient::ProbeServerClient(QString exeDir, QObject* parent)
    : QObject(parent)
    , exeDir_(std::move(exeDir)) {
    helloLimit_.setSingleShot(true);
    connect(&helloLimit_, &QTimer::timeout, this, &ProbeServerClient::drop);
}

ProbeServerClient::~ProbeServerClient() {
    for (auto& [id, probe] : inFlight_) {
        // The probes belong to their callers and may outlive this object; abandon() settles them
        // without emitting ended().
        probe->abandon();
    }
    inFlight_.clear();
    notifier_.reset();
    if (channel_ >= 0) {
        ::close(channel_);
    }
    ToolProcess::stopAndRetire(std::move(process_));
}

qint64 ProbeServerClient::serverProcessId() const {
    return process_ && process_->isRunning() ? process_->processId() : 0;
}

void ProbeServerClient::prepare() {
    if (!process_) {
        launch();
    }
}

bool ProbeServerClient::launch() {
    // Attempts are counted, not successes, and the count never goes down, so a server that keeps
    // failing is not relaunched forever.
    if (starts_ >= MaxStarts) {
        return false;
    }
    ++starts_;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return false;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    auto process = std::make_unique<ToolProcess>(exeDir_, ToolProcess::Output::Discarded);
    process->passDescriptor(pair[1], probe_channel::ChannelFd);
    ToolCommand command;
    command.program = ToolName::Transcoder;
    command.arguments = QStringList{QString::fromLatin1(LaunchToken),
                                    QString::fromLatin1(probe_channel::ServerWord)};
    command.text = command.program + QLatin1Char(' ') + command.arguments.join(QLatin1Char(' '));
    const bool started = process->start(command);
    ::close(pair[1]);
    if (!started) {
        ::close(pair[0]);
        // The transcoder cannot be started at all: each probe will say so for itself.
        starts_ = MaxStarts;
        return false;
    }
    process_ = std::move(process);
    connect(process_.get(), &ToolProcess::ended, this, &ProbeServerClient::drop);
    channel_ = pair[0];
    notifier_ = std::make_unique<QSocketNotifier>(channel_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ProbeServerClient::readChannel);
    // The process runs, but probes are refused until its hello arrives within the limit.
    ready_ = false;
    helloLimit_.start(HelloLimitMs);
    return true;
}

std::unique_ptr<ServedProbe> ProbeServerClient::start(const ToolCommand& command, int timeLimitMs) {
    if (command.program != ToolName::Transcoder) {
        return nullptr;
    }
    // Comes before the readiness test, so a probe that is turned away still gets a server started
    // for later ones.
    prepare();
    if (!ready_) {
        return nullptr;
    }
    probe_channel::Request request;
    request.id = ++lastId_;
    // A negative limit becomes 0, meaning none; cast directly, -1 would turn into 4294967295 ms.
    request.timeLimitMs = static_cast<quint32>(qMax(0, timeLimitMs));
    for (const QString& argument : command.arguments) {
        // The bytes an exec'd tool would get for this argument.
        request.arguments.push_back(QFile::encodeName(argument).toStdString());
    }
    const std::string record = probe_channel::encodeRequest(request);
    int output[2];
    if (record.empty() || ::pipe2(output, O_CLOEXEC) != 0) {
        return nullptr;
    }
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // The server receives its own copy of the write end. Ours is closed right after, since the
    // pipe could not report its end while we still held a writer.
    const bool sent = send(record, output[1]);
    ::close(output[1]);
    if (!sent) {
        ::close(output[0]);
        // This request is not in inFlight_ yet, so only earlier probes become Lost; the caller of
        // this one gets null.
        drop();
        return nullptr;
    }
    std::unique_ptr<ServedProbe> probe(new ServedProbe(this, request.id, output[0], timeLimitMs));
    inFlight_[request.id] = probe.get();
    return probe;
}

bool ProbeServerClient::send(const std::string& record, int passedFd) {
    if (channel_ < 0) {
        return false;
    }
    // A server that does not read would fill the channel: it counts as gone.
    return probe_channel::sendRecord(channel_, record, passedFd, MSG_DONTWAIT);
}

void ProbeServerClient::readChannel() {
    std::string record(256, '\0');
    // onRecord() may call drop(), which sets channel_ to -1 and so ends the loop.
    while (channel_ >= 0) {
        const ssize_t got = ::recv(channel_, record.data(), record.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            drop();
            return;
        }
        // SOCK_SEQPACKET keeps record boundaries, so one recv never joins two records and nothing
        // has to be reassembled.
        onRecord(record.substr(0, static_cast<size_t>(got)));
    }
}

void ProbeServerClient::onRecord(const std::string& record) {
    if (!ready_) {
        // The first record must be a hello of exactly our version; anything else gives the server
        // up.
        if (probe_channel::decodeHello(record) == probe_channel::Version) {
            ready_ = true;
            helloLimit_.stop();
        } else {
            drop();
        }
        return;
    }
    const auto report = probe_channel::decodeReport(record);
    if (!report) {
        drop();
        return;
    }
    const auto it = inFlight_.find(report->id);
    if (it == inFlight_.end()) {
        return; // a probe given up meanwhile
    }
    ServedProbe* probe = it->second;
    // Erased before finish(), because a handler of ended() may delete the probe or start another.
    inFlight_.erase(it);
    using How = probe_channel::How;
    if (report->how == How::Refused) {
        probe->finish(ServedProbe::End::Lost, 0);
    } else if (report->timedOut) {
        // Tested before the kind of ending, so a child killed by a signal at its limit counts as
        // TimedOut, not Signalled.
        probe->finish(ServedProbe::End::TimedOut, report->value);
    } else {
        probe->finish(report->how == How::Signalled ? ServedProbe::End::Signalled
                                                    : ServedProbe::End::Exited,
                      report->value);
    }
}

void ProbeServerClient::drop() {
    helloLimit_.stop();
    notifier_.reset();
    if (channel_ >= 0) {
        ::close(channel_);
        channel_ = -1;
    }
    ready_ = false;
    if (process_) {
        // Otherwise the late end of this process would call drop() again and could take down its
        // successor.
        disconnect(process_.get(), nullptr, this, nullptr);
        ToolProcess::stopAndRetire(std::move(process_));
    }
    // Each probe may start the transcoder itself from its handler, or be deleted by it.
    std::vector<QPointer<ServedProbe>> lost;
    for (const auto& [id, probe] : inFlight_) {
        lost.emplace_back(probe);
    }
    // Emptied before the handlers run, so probes they start are not mixed with the lost ones.
    inFlight_.clear();
    for (const QPointer<ServedProbe>& probe : lost) {
        if (probe) {
            probe->finish(ServedProbe::End::Lost, 0);
        }
    }
}

void ProbeServerClient::stop(quint32 id) {
    if (channel_ >= 0) {
        send(probe_channel::encodeStop(id), -1);
    }
}

void ProbeServerClient::forget(quint32 id) {
    inFlight_.erase(id);
}

ServedProbe::ServedProbe(ProbeServerClient* client, quint32 id, int output, int timeLimitMs)
    : client_(client)
    , id_(id)
    , output_(output)
    , notifier_(std::make_unique<QSocketNotifier>(output, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        readPipe();
        if (!waiting_.isEmpty()) {
            emit outputReady();
        }
    });
    if (timeLimitMs > 0) {
        answerLimit_.setSingleShot(true);
        connect(&answerLimit_, &QTimer::timeout, this, [this] {
            if (client_) {
                // A silent server is given up as a whole: the other probes in flight become Lost
                // too.
                client_->drop();
            }
        });
        // A limit of 10000 ms waits 13000 ms plus StopGraceMs, so the server's own timeout report
        // can arrive first.
        answerLimit_.start(timeLimitMs + probe_channel::StopGraceMs + AnswerMarginMs);
    }
}

ServedProbe::~ServedProbe() {
    // A finished probe has already left the client's map; only a running one must be stopped and
    // forgotten.
    if (end_ == End::Running && client_) {
        client_->stop(id_);
        client_->forget(id_);
    }
    closeOutput();
}

void ServedProbe::readPipe() {
    if (output_ < 0) {
        return;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            waiting_.append(buffer, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // The end of the output (every writer gone), or nothing more for now.
            if (got == 0 && notifier_) {
                // A pipe at its end stays readable, so an enabled notifier would fire without
                // pause.
                notifier_->setEnabled(false);
            }
            return;
        }
    }
}

QString ServedProbe::readWaiting() {
    readPipe();
    if (waiting_.isEmpty()) {
        return {};
    }
    // The decoder keeps state between calls: a character whose bytes are split across two reads
    // comes out whole with the second.
    QString text = decoder_.decode(waiting_);
    waiting_.clear();
    // A zero byte would end the text for any reader that treats it as a C string.
    text.remove(QChar(0));
    return text;
}

void ServedProbe::stop() {
    if (end_ != End::Running || stopAsked_ || !client_) {
        return;
    }
    // The request goes out once; end_ stays Running until the server's report or a drop.
    stopAsked_ = true;
    client_->stop(id_);
}

void ServedProbe::finish(End end, int value) {
    if (end_ != End::Running) {
        return;
    }
    // The child has been reaped, so all it wrote is in the pipe already.
    if (end != End::Lost) {
        // Must precede closeOutput(); the bytes stay in waiting_, so readWaiting() still delivers
        // them after the end.
        readPipe();
    }
    closeOutput();
    answerLimit_.stop();
    end_ = end;
    value_ = value;
    // Emitted last, with the result already stored: a handler can read it, and may delete this
    // probe.
    emit ended();
}

void ServedProbe::abandon() {
    closeOutput();
    answerLimit_.stop();
    if (end_ == End::Running) {
        end_ = End::Lost;
    }
}

void ServedProbe::closeOutput() {
    // The notifier goes before its descriptor, so it never watches a closed or reused number.
    notifier_.reset();
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}
