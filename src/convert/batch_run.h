#pragma once

#include "convert/output_space.h"
#include "convert/progress_monitor.h"
#include "convert/time_left.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class JobListModel;
struct BatchJob;
enum class BatchJobStop;
class Prompter;
class QTimer;

// The batch conversion run: converts the job list's unfinished rows in list order, up to
// `filesAtOnce` of them at a time, one transcoder per job. It never waits: run() starts the
// run and returns, and the run moves on when a tool prints, when a tool ends and when the
// progress timer ticks. It changes the job list itself (Status and Destination cells, the
// records' output paths) and tells the window what to change through its signals.
class BatchRun final : public QObject {
    Q_OBJECT

public:
    // `timer` is the window's progress timer (Timer1); the run only starts and stops it, and
    // the window calls tick() from its handler. Without one, the run keeps its own timer
    // and ticks itself. `exeDir` is where the transcoder and the skin pictures lie.
    BatchRun(JobListModel& model, Prompter& prompter, QString exeDir, QTimer* timer = nullptr,
             QObject* parent = nullptr);
    ~BatchRun() override;

    // Starts a run and returns at once; `runEnded` follows when every row of the run has
    // been visited (or the run was abandoned). A run with nothing to convert is over before
    // this returns. A call while a run is under way does nothing and returns false; so does
    // a call with rows to convert but no usable transcoder, after one message that says what
    // is wrong with it.
    bool run();

    // Rows appended to the list while a run is under way wait for the next run, unless they
    // are taken into it: takeNewRows() takes those appended since the run began. While more
    // rows are to come, a run that has visited all its rows waits for them instead of ending;
    // saying that none are to come ends such a run.
    void setMoreRowsToCome(bool more);
    void takeNewRows();

    // How many jobs convert at once in the runs that start from now on (at least one).
    void setFilesAtOnce(int files);
    int filesAtOnce() const { return filesAtOnce_; }

    // One tick of the progress timer: reads what every running transcoder wrote since the
    // last tick.
    void tick();

    // Ends the run early (the user stops converting, or the application leaves): every
    // running transcoder is stopped politely (each removes its own unfinished file; nothing
    // under an output's name is touched); those rows go back to "ready", no further job
    // starts, and the after-done action is skipped. A job whose file is already published is
    // left to end and counts as converted. Returns at once; `runEnded` follows when the last
    // tool has gone.
    void abandon();

    // A job whose transcoder prints nothing for this long is stopped and fails.
    static constexpr int SilenceLimitMs = 60000;
    void setSilenceLimit(int ms) { silenceLimitMs_ = ms; }

    // Where the free space of a destination comes from (tests give a fake).
    void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }

    // From run() until `runEnded`.
    bool isRunning() const { return running_; }
    // Some job's transcoder runs now.
    bool isConverting() const { return !jobs_.empty(); }
    bool jobDone() const { return jobs_.empty(); }
    int convertingCount() const { return static_cast<int>(jobs_.size()); }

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
    // The progress bar shown, with this maximum and position 0: the job's seconds when one
    // file converts at a time, the whole run's seconds when several do.
    void progressBarStarted(int maximum);
    void progressBarPosition(int position);
    void progressCaption(const QString& caption);
    void logButtonShown();
    // Text for the log window; the log scrolls to show it.
    void logAppended(const QString& text);
    void jobStarted(int row);
    // The input ended before the job's range did: the file of what was converted is kept
    // (published under `output`), and the job counts apart from converted and failed.
    // Follows as the job ends, before its `jobEnded(row, false)`.
    void jobEndedEarly(int row, const QString& reached, const QString& asked);
    // What a converted job's transcoder did with each stream: "copied" or "encoded: <reason>",
    // empty for a stream the output lacks. Follows as the job ends, before its jobEnded.
    void jobStreams(int row, const QString& picture, const QString& sound);
    void jobEnded(int row, bool succeeded);
    // What of the source went along into a converted file ("title, 5 chapters, cover"; empty
    // when nothing did), as the transcoder told it. Follows as the job ends, before its
    // `jobEnded(row, true)`; the row's Status hint says it too.
    void jobCarried(int row, const QString& carried);
    // The destination folder's disk is full: the jobs to that folder were stopped and the
    // rest of them will not start in this run; their rows wait for room.
    void diskFull(const QString& folder);
    // The end of a run that was not abandoned, after the window has been restored: time for
    // the after-done action.
    void afterDone();
    // How the run went, just before its end: "7 converted, 1 failed, 1 stopped" (the parts
    // that are not zero, converted always; "partly converted" for sources that ended early).
    void runSummary(const QString& text);
    // Every run's very last word, abandoned or not.
    void runEnded();

private:
    using Job = BatchJob;
    using Stop = BatchJobStop;

    bool several() const { return runFiles_ > 1; }
    void countRows(int from);
    void fillSlots();
    void startRow(int row);
    // `note` replaces the Status cell's hint "Not converted: <reason>." when given.
    void failBeforeStart(int row, const QString& reason, const QString& note = {});
    Job* findJob(int id) const;
    void tickJob(Job& job);
    void judge(Job& job, const QString& lines);
    void applyStep(Job& job, const MonitorStep& step);
    void concludeEnded(Job& job);
    void finishJob(Job& job, bool succeeded);
    void noteFailure(Job& job);
    void notePublished(Job& job, const QString& lines);
    // A converted row's Status hint tells what became of its streams (or nothing).
    void noteStreamsAndCarried(Job& job);
    bool publishedWhole(const Job& job) const;
    void takePublishedName(Job& job);
    void removeOrphanedPart(Job& job);
    bool startsWithoutRoom(int row, int seconds);
    void stopJobsTo(const QString& folder);
    void fileOver(int seconds);
    void showRunProgress();
    void logForJob(const Job& job, const QString& text);
    void logForRow(int row, const QString& text);
    void logToolOutput(Job& job, const QString& text, bool last);
    void finishRun();
    QString skinPicture(const QString& name) const;

    JobListModel& model_;
    Prompter& prompter_;
    QString exeDir_;
    QTimer* timer_;
    std::unique_ptr<QTimer> ownTimer_;
    int silenceLimitMs_ = SilenceLimitMs;
    FreeSpaceProbe freeSpace_ = FreeBytesOnDisk;
    QStringList fullFolders_; // of this run: their jobs wait for room
    int filesAtOnce_ = 1;
    bool moreRowsToCome_ = false;

    // The run now under way.
    std::vector<std::unique_ptr<Job>> jobs_; // converting, or being stopped
    int nextJobId_ = 1;
    int nextRow_ = 0;
    int lastRow_ = 0; // rows added during the run wait for the next one
    int runFiles_ = 1;
    bool running_ = false;
    bool abandoned_ = false;
    // A message about a job that could not start is open: jobs that end meanwhile leave the
    // starting of the next ones to the call that showed it.
    bool filling_ = false;
    bool refill_ = false;

    // How the jobs of the run ended.
    struct Tally {
        int converted = 0;
        int partial = 0;
        int failed = 0;
        int stopped = 0; // stopped, or left waiting for room
    } tally_;

    // The whole run's progress, when several files convert at once.
    int filesToConvert_ = 0;
    int filesOver_ = 0;
    int runSeconds_ = 0;
    int secondsOver_ = 0; // of the jobs that have ended, in whatever way
    QElapsedTimer runClock_;
    TimeLeftEstimate runTimeLeft_;
};
