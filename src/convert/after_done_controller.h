#pragma once

#include "convert/after_done.h"
#include "convert/power_guard.h"
#include "convert/run_notice.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class JobListModel;
class Notifier;
class PowerService;
class Prompter;

// The main window's end of a run and the guard around its jobs: the power locks while a job
// converts, the answer to a log-out, the end-of-run notification and the after-done step.
class AfterDoneController final : public QObject {
    Q_OBJECT

public:
    // What the window does for it.
    struct WindowHooks {
        std::function<bool()> converting;
        std::function<void()> stopPreview;
        std::function<void()> openOutput; // the Open button's handler
        std::function<void()> finishSession;
        std::function<void()> quit;
    };

    // `openFolder` serves the notification's action; `notifier` may be null.
    AfterDoneController(const JobListModel& jobs, PowerService& power, Prompter& prompter,
                        Notifier* notifier, std::function<void(const QString&)> openFolder,
                        WindowHooks hooks, QObject* parent = nullptr);

    void runStarted();
    // One job's transcoder started; the locks are held from the first start to the last end.
    void jobStarted(int row);
    // A job that started, or failed before it could, ended.
    void jobEnded(int row, bool succeeded);
    // The run is over: the notification, then `choice`.
    void runEnded(AfterDone choice);
    // The application leaves, maybe in the middle of a job.
    void leaving();
    bool QueryEndSessionHandler(bool mayShowWarning);

private:
    PowerService& power_;
    Prompter& prompter_;
    WindowHooks hooks_;
    std::function<void(const QString&)> openFolder_;
    PowerGuard guard_;
    RunNotice notice_;
    QSet<int> converting_; // rows whose jobs started and have not ended
};
