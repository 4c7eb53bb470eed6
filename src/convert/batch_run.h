#pragma once

#include "convert/progress_monitor.h"
#include "convert/time_left.h"
#include "proc/output_lines.h"
#include "proc/quodec_contract.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class JobListModel;
class Prompter;
class QEventLoop;
class QTimer;
class ToolProcess;

// The batch conversion run: converts the job list's unfinished rows one after the other, one
// transcoder per job, and follows each job with the progress monitor on a 100 ms timer.
// It changes the job list itself (Status and Destination cells, the records' output paths)
// and tells the window what to change through its signals.
class BatchRun final : public QObject {
    Q_OBJECT

public:
    // `timer` is the window's progress timer (Timer1); the run only starts and stops it, and
    // the window calls tick() from its handler. Without one, the run keeps its own timer
    // and ticks itself. `exeDir` is where the transcoder and the skin pictures lie.
    BatchRun(JobListModel& model, Prompter& prompter, QString exeDir, QTimer* timer = nullptr,
             QObject* parent = nullptr);
    ~BatchRun() override;

    // The whole run; returns when every row of the run has been visited (or the run was
    // abandoned). While a job converts it waits in a nested event loop, so the window stays
    // usable. A call while a run is under way does nothing and returns false; so does a call
    // with rows to convert but no usable transcoder, after one message that says what is
    // wrong with it.
    bool run();

    // One tick of the progress timer: reads what the transcoder wrote since the last tick.
    void tick();

    // Ends the run early (the user stops converting, or the application leaves): the running
    // job's transcoder is stopped politely and what it left under the job's output name is
    // removed; that row goes back to "ready", no further job starts, and the after-done
    // action is skipped. Returns at once; run() returns when the transcoder has gone.
    void abandon();

    // Runs a local event loop (the window stays live) until no job of this run is converting
    // or being stopped, at most `limitMs`. True when none is.
    bool waitUntilIdle(int limitMs);

    // A job whose transcoder prints nothing for this long is stopped and fails.
    static constexpr int SilenceLimitMs = 60000;
    void setSilenceLimit(int ms) { silenceLimitMs_ = ms; }

    bool isRunning() const { return running_; }
    // A job's transcoder runs now.
    bool isConverting() const { return !JobDone; }
    bool jobDone() const { return JobDone; }
    int currentJobRow() const { return CurrentJobRow; }
    int jobSeconds() const { return JobSeconds; }

signals:
    // A run begins: whatever was counted of an earlier run is over.
    void runStarted();
    void startButtonEnabled(bool enabled);
    // The start button's disabled-state picture, a bitmap file.
    void startButtonPicture(const QString& bitmapPath);
    // delBtn, mUpBtn, mDownBtn and clearBtn.
    void listButtonsEnabled(bool enabled);
    // The static text that lies over the progress bar between runs.
    void progressEditShown(bool shown);
    void progressCaptionShown(bool shown);
    // The progress bar shown, with this maximum (the job's seconds) and position 0.
    void progressBarStarted(int maximum);
    void progressBarPosition(int position);
    void progressCaption(const QString& caption);
    void logButtonShown();
    // Text for the log window; the log scrolls to show it.
    void logAppended(const QString& text);
    void jobStarted(int row);
    void jobEnded(int row, bool succeeded);
    // The end of a run that was not abandoned, after the window has been restored: time for
    // the after-done action.
    void afterDone();

private:
    void convertRow(int row);
    void failBeforeStart(int row, const QString& reason);
    void judge(const QString& lines);
    void applyStep(const MonitorStep& step);
    void concludeEnded();
    void finishJob(bool succeeded);
    void noteFailure(int row);
    void removeUnfinishedOutput();
    void setJobDone();
    QString skinPicture(const QString& name) const;

    JobListModel& model_;
    Prompter& prompter_;
    QString exeDir_;
    QTimer* timer_;
    std::unique_ptr<QTimer> ownTimer_;
    std::unique_ptr<ToolProcess> process_;
    ProgressMonitor monitor_;
    TimeLeftEstimate timeLeft_;
    QElapsedTimer jobClock_;
    QElapsedTimer lastOutput_; // since the transcoder last printed something
    int silenceLimitMs_ = SilenceLimitMs;
    QString jobName_;   // the running job's source file name, for the log
    QString jobOutput_; // the running job's output path; nothing was there when it started
    OutputLines lines_; // the running job's output, judged a whole line at a time
    // The summary was read; the job succeeds when the tool then exits with status 0.
    std::optional<MonitorStep> pendingSuccess_;
    // The tool failed but kept the complete file of what it converted.
    std::optional<KeptPart> keptPart_;
    QString failureNote_; // why the running job failed, for its Status cell's hint
    QString jobText_; // the running job's output, the latest part, to say why it failed
    // Why the running job's transcoder was asked to stop; it is then waited for, so that no
    // two transcoders run at once and its unfinished output can go.
    enum class Stop { None, Failed, Silent, Abandoned };
    Stop stop_ = Stop::None;
    QEventLoop* waitLoop_ = nullptr;
    bool running_ = false;
    bool abandoned_ = false;

    // Run state, as the rest of the window knows it.
    bool JobDone = true;
    int CurrentJobRow = -1;
    int JobSeconds = 0;
};
