#pragma once

#include <QString>

#include <functional>

class JobListModel;
class Notifier;

// The desktop notification at the end of a run: how many files were converted and how many
// failed, with an action that opens the folder the files went to.
class RunNotice final {
public:
    RunNotice(const JobListModel& model, Notifier* notifier,
              std::function<void(const QString& folder)> openFolder);

    // A run begins: a stopped run never notified, and its jobs are not counted again.
    void runStarted();
    void jobEnded(int row, bool succeeded);
    // Notifies when the run ended at least one job, and starts counting anew.
    void runEnded();

    // The folder the run's files went to (its last converted file's); empty before any job.
    QString folder() const { return folder_; }

    // "3 files converted, 1 failed", "1 file converted", "0 files converted, 2 failed".
    static QString summary(int converted, int failed);
    // The window's line after a run: "7 converted, 1 failed, 1 stopped", the parts that are
    // not zero, converted always.
    static QString runSummary(int converted, int partial, int failed, int stopped);

private:
    const JobListModel& model_;
    Notifier* notifier_;
    std::function<void(const QString&)> openFolder_;
    int converted_ = 0;
    int failed_ = 0;
    QString folder_;
};
