#include "jobs/source_probe.h"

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
    process_ = std::make_unique<ToolProcess>(exeDir_);
    connect(process_.get(), &ToolProcess::outputReady, this,
            [this] { outcome_.output += process_->readWaiting(); });
    connect(process_.get(), &ToolProcess::ended, this, &SourceProbe::onEnded);
    if (!process_->start(BuildProbeCommand(sourcePath_, dummyPath_), &outcome_.startError)) {
        outcome_.end = ProbeOutcome::End::NotStarted;
        // Reported from the event loop, like every other end, so callers see one order.
        QTimer::singleShot(0, this, &SourceProbe::finish);
        return;
    }
    QTimer::singleShot(timeLimitMs_, this, [this] { stopWith(ProbeOutcome::End::TimedOut); });
}

void SourceProbe::cancel() {
    stopWith(ProbeOutcome::End::Cancelled);
}

void SourceProbe::stopWith(ProbeOutcome::End end) {
    if (done_ || stopped_ || !process_ || !process_->isRunning()) {
        return;
    }
    stopped_ = true;
    outcome_.end = end;
    process_->stop();
}

void SourceProbe::onEnded(int exitCode, bool crashed) {
    outcome_.output += process_->readWaiting();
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
    done_ = true;
    emit done();
}
