/*
 * Runs a child process for tests that have no event loop. The reading methods first call
 * collect(), which drains both pipes and cuts standard output into whole lines. waitForLine moves
 * a cursor over that list, while linesStartingWith searches it from the start and leaves the
 * cursor alone. traceValue then picks a number out of a line so obtained.
 */
#include "player_process.h"

#include <QDeadlineTimer>

namespace vuplay_test {

PlayerProcess::~PlayerProcess() {
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool PlayerProcess::start(const QString& program, const QStringList& args,
                          const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.start(program, args);
    if (!process_.waitForStarted(10000)) {
        return false;
    }
    // The child sees end of file on its standard input, so a read there cannot block it.
    process_.closeWriteChannel();
    return true;
}

void PlayerProcess::collect() {
    // Without an event loop, only a wait moves what the pipes hold into the process object.
    while (running() && process_.waitForReadyRead(0)) {
    }
    partial_ += process_.readAllStandardOutput();
    errors_ += process_.readAllStandardError();
    int end = 0;
    // An unfinished tail stays for the next call: "ab\ncd" yields "ab" and keeps "cd". Decoding
    // whole lines also keeps a multi-byte character split between two reads intact.
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}

QString PlayerProcess::waitForLine(const QString& prefix, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        collect();
        for (int i = cursor_; i < lines_.size(); ++i) {
            if (lines_[i].startsWith(prefix)) {
                // Lines skipped on the way to the match are passed for good; later calls start
                // behind it.
                cursor_ = i + 1;
                return lines_[i];
            }
        }
        if (deadline.hasExpired() || !running()) {
            return {};
        }
        process_.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 50)));
    }
}

QStringList PlayerProcess::linesStartingWith(const QString& prefix) {
    collect();
    QStringList found;
    for (const QString& line : lines_) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

bool PlayerProcess::waitForExit(int timeoutMs) {
    const bool ended = !running() || process_.waitForFinished(timeoutMs);
    collect();
    return ended;
}

QString PlayerProcess::errorOutput() {
    collect();
    return QString::fromUtf8(errors_);
}

double traceValue(const QString& line, const QString& key) {
    const QString marker = key + QLatin1Char('=');
    const int start = line.indexOf(marker);
    if (start < 0) {
        return -1;
    }
    // In "frame seconds=1.240" the marker starts at 6 and is 8 long, so the value runs from 14 to
    // the end, 19.
    const int from = start + marker.size();
    int end = line.indexOf(QLatin1Char(' '), from);
    if (end < 0) {
        end = line.size();
    }
    bool ok = false;
    const double value = line.mid(from, end - from).toDouble(&ok);
    return ok ? value : -1;
}

} // namespace vuplay_test
