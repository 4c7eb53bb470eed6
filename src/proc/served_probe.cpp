/*
 * Collects the output of one probe child and tracks how that child ended. Bytes go from the pipe
 * into waiting_, whether the notifier or a reader asks for them, and leave it decoded through
 * readWaiting(). The first of finish() or abandon() to find end_ at Running settles the result,
 * and later calls cannot change it. Only finish() announces the end, while abandon() closes up
 * silently.
 */
#include "proc/served_probe.h"
#include "proc/probe_server_client.h"

#include "probe_channel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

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
                client_->drop();
            }
        });
        // The timer outlasts the server's own limit: a limit of 10000 ms gives 13000 ms plus the
        // grace period.
        answerLimit_.start(timeLimitMs + probe_channel::StopGraceMs + AnswerMarginMs);
    }
}

ServedProbe::~ServedProbe() {
    if (end_ == End::Running && client_) {
        client_->stop(id_);
        client_->forget(id_);
    }
    closeOutput();
}

// The loop reads until nothing is left, so the descriptor must be non-blocking or the last read
// would hang the event loop.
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
    // The decoder keeps a character cut between two reads: C3 now and A9 in the next call still
    // give one "é".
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
    stopAsked_ = true;
    client_->stop(id_);
}

void ServedProbe::finish(End end, int value) {
    if (end_ != End::Running) {
        return;
    }
    // The child has been reaped, so all it wrote is in the pipe already.
    if (end != End::Lost) {
        readPipe();
    }
    // Bytes already in waiting_ survive the closing, so a slot on ended() can still fetch the last
    // text.
    closeOutput();
    answerLimit_.stop();
    end_ = end;
    value_ = value;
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
    // The notifier goes before the descriptor is closed, since the system may hand the same number
    // to another file.
    notifier_.reset();
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}
