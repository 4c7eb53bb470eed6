#include "jobs/file_addition.h"

#include "jobs/source_probe.h"
#include "proc/quodec_contract.h"

#include <QThread>

FileAddition::FileAddition(QString exeDir, QString dummyPath, Accept accept, int parallel,
                           QObject* parent)
    : QObject(parent)
    , exeDir_(std::move(exeDir))
    , dummyPath_(std::move(dummyPath))
    , accept_(std::move(accept))
    , parallel_(parallel > 0 ? parallel : qMax(1, QThread::idealThreadCount()))
    , probeTimeLimitMs_(SourceProbe::TimeLimitMs) {}

// Probes still running are stopped politely and reaped in the background.
FileAddition::~FileAddition() = default;

void FileAddition::start(const QStringList& paths) {
    paths_ = paths;
    probes_.clear();
    probes_.resize(static_cast<size_t>(paths_.size()));
    if (paths_.isEmpty()) {
        finish();
        return;
    }
    emit probing(0, static_cast<int>(paths_.size()), paths_.first());
    launchMore();
}

bool FileAddition::append(const QStringList& paths) {
    if (finished_ || cancelled_) {
        return false;
    }
    if (paths.isEmpty()) {
        return true;
    }
    paths_ += paths;
    probes_.resize(static_cast<size_t>(paths_.size()));
    emit probing(handedOver_, static_cast<int>(paths_.size()), paths_.at(handedOver_));
    launchMore();
    return true;
}

void FileAddition::launchMore() {
    while (!cancelled_ && running_ < parallel_ && launched_ < paths_.size()) {
        const auto index = static_cast<size_t>(launched_++);
        auto probe = std::make_unique<SourceProbe>(exeDir_, AbsoluteSourcePath(paths_.at(index)),
                                                   dummyPath_);
        probe->setTimeLimit(probeTimeLimitMs_);
        probe->setServer(server_);
        connect(probe.get(), &SourceProbe::done, this, &FileAddition::probeDone);
        SourceProbe* started = probe.get();
        probes_[index] = std::move(probe);
        ++running_;
        started->start();
    }
}

void FileAddition::probeDone() {
    --running_;
    launchMore();
    handOver();
}

void FileAddition::handOver() {
    // Handing over may show a message box, whose event loop can report more probes: those
    // are handed over by the loop below, in order, never from inside the box.
    if (handingOver_) {
        again_ = true;
        return;
    }
    handingOver_ = true;
    // Files may join while a message box is open: the count is taken anew each time.
    const auto total = [this] { return static_cast<int>(paths_.size()); };
    do {
        again_ = false;
        while (!cancelled_ && handedOver_ < total()) {
            auto& slot = probes_[static_cast<size_t>(handedOver_)];
            if (!slot || !slot->isDone()) {
                break;
            }
            const ProbeOutcome outcome = slot->outcome();
            // It may be the sender of the signal that brought us here.
            slot.release()->deleteLater();
            // A copy: files joining during the handing over may move the list.
            const QString path = paths_.at(handedOver_++);
            accept_(path, outcome);
        }
        if (!cancelled_ && handedOver_ < total()) {
            emit probing(handedOver_, total(), paths_.at(handedOver_));
        }
    } while (again_ && !cancelled_);
    handingOver_ = false;
    if (cancelled_ || handedOver_ == total()) {
        finish();
    }
}

void FileAddition::cancel() {
    if (finished_) {
        return;
    }
    cancelled_ = true;
    for (auto& probe : probes_) {
        if (probe && !probe->isDone()) {
            probe->cancel();
        }
    }
    if (!handingOver_) {
        finish();
    }
}

void FileAddition::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    emit finished();
}
