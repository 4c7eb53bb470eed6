/*
 * Runs one probe through the server or through a transcoder of its own and reports both alike:
 * output gathers in one outcome, the kind of end is settled, and done is emitted once. Stopping a
 * run only requests its end and records the reason; the report waits until the run has really
 * ended. The stopped_ flag keeps the exit caused by the stop from overwriting that reason.
 */
#include "jobs/source_probe.h"

#include "proc/probe_server_client.h"
#include "proc/quodec_contract.h"
#include "proc/tool_process.h"

#include <QTimer>

SourceProbe::SourceProbe(QString exeDir, QString sourcePath, QString dummyPath, QObject* parent)
    : QObject(parent)
    , exeDir_(std::move(exeDir))
    , sourcePath_(std::move(sourcePath))
    , dummyPath_(std::move(dummyPath)) {}

SourceProbe::~SourceProbe() {
    ToolProcess::stopAndRetire(std::move(process_));
}

void SourceProbe::start() {
    if (server_ != nullptr) {
        served_ = server_->start(BuildProbeCommand(sourcePath_, dummyPath_), timeLimitMs_);
    }
    // Reached with no server set as well as with one that gave no probe; both fall back to a
    // separate process.
    if (!served_) {
        startProcess();
        return;
    }
    connect(served_.get(), &ServedProbe::outputReady, this,
            [this] { outcome_.output += served_->readWaiting(); });
    connect(served_.get(), &ServedProbe::ended, this, &SourceProbe::onServedEnded);
}

void SourceProbe::onServedEnded() {
    // Collects what arrived after the last outputReady, before the output is judged.
    outcome_.output += served_->readWaiting();
    switch (served_->end()) {
    case ServedProbe::End::Lost:
        if (stopped_) {
            finish(); // cancelled; the server's children went with it
        } else {
            // Nothing is known of the file: it is probed again, by a transcoder of its own.
            outcome_.output.clear();
            // The new run gets the full time limit again; the time spent on the lost one is not
            // deducted.
            startProcess();
        }
        return;
    case ServedProbe::End::TimedOut:
        // An earlier cancel keeps its outcome. Otherwise stopped_ is set here so that onEnded()
        // leaves TimedOut in place.
        if (!stopped_) {
            stopped_ = true;
            outcome_.end = ProbeOutcome::End::TimedOut;
        }
        onEnded(served_->exitCode(), false);
        return;
    case ServedProbe::End::Signalled:
        onEnded(served_->exitCode(), true);
        return;
    case ServedProbe::End::Exited:
    case ServedProbe::End::Running:
        onEnded(served_->exitCode(), false);
        return;
    }
}

void SourceProbe::startProcess() {
    process_ = std::make_unique<ToolProcess>(exeDir_);
    connect(process_.get(), &ToolProcess::outputReady, this,
            [this] { outcome_.output += process_->readWaiting(); });
    connect(process_.get(), &ToolProcess::ended, this, [this](int exitCode, bool crashed) {
        outcome_.output += process_->readWaiting();
        onEnded(exitCode, crashed);
    });
    if (!process_->start(BuildProbeCommand(sourcePath_, dummyPath_), &outcome_.startError)) {
        outcome_.end = ProbeOutcome::End::NotStarted;
        // Reported from the event loop, like every other end, so callers see one order.
        QTimer::singleShot(0, this, &SourceProbe::finish);
        return;
    }
    // The timer is not withdrawn when the probe ends sooner; stopWith() then finds done_ set and
    // returns.
    QTimer::singleShot(timeLimitMs_, this, [this] { stopWith(ProbeOutcome::End::TimedOut); });
}

void SourceProbe::cancel() {
    stopWith(ProbeOutcome::End::Cancelled);
}

// The first reason wins, and with nothing running the outcome stays as it was.
void SourceProbe::stopWith(ProbeOutcome::End end) {
    if (done_ || stopped_) {
        return;
    }
    if (process_ && process_->isRunning()) {
        process_->stop();
    } else if (served_ && served_->end() == ServedProbe::End::Running) {
        served_->stop();
    } else {
        return;
    }
    stopped_ = true;
    outcome_.end = end;
}

// A non-zero code after some output stays Finished, leaving the text to be judged by the reader of
// the outcome; code 1 with no output becomes Silent.
void SourceProbe::onEnded(int exitCode, bool crashed) {
    outcome_.exitCode = exitCode;
    if (!stopped_) {
        if (crashed) {
            outcome_.end = ProbeOutcome::End::Crashed;
        } else if (exitCode != 0 && outcome_.output.isEmpty()) {
            outcome_.end = ProbeOutcome::End::Silent;
        }
    }
    finish();
}

void SourceProbe::finish() {
    if (done_) {
        return;
    }
    // Set before the signal, so a slot that calls cancel() from it changes nothing.
    done_ = true;
    emit done();
}
