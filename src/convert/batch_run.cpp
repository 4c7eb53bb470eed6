#include "convert/batch_run.h"

#include "convert/convert_command.h"
#include "jobs/conversion_error.h"
#include "jobs/job_list_model.h"
#include "jobs/time_text.h"
#include "platform/prompter.h"
#include "proc/quodec_contract.h"
#include "proc/tool_check.h"
#include "proc/tool_names.h"
#include "proc/tool_process.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// The progress timer's period: how soon a job's end is seen and how often the bar moves.
constexpr int TickMs = 100;
const QString NothingToConvertText =
    QStringLiteral("Nothing to convert: every file in the list has been converted already.");
// How much of a job's latest output is kept to tell why it failed.
constexpr int JobTextKept = 4096;

} // namespace

BatchRun::BatchRun(JobListModel& model, Prompter& prompter, QString exeDir, QTimer* timer,
                   QObject* parent)
    : QObject(parent)
    , model_(model)
    , prompter_(prompter)
    , exeDir_(std::move(exeDir))
    , timer_(timer) {
    if (timer_ == nullptr) {
        ownTimer_ = std::make_unique<QTimer>();
        timer_ = ownTimer_.get();
        connect(timer_, &QTimer::timeout, this, &BatchRun::tick);
    }
    timer_->setInterval(TickMs);
}

BatchRun::~BatchRun() {
    if (waitLoop_ != nullptr) {
        waitLoop_->quit();
    }
    ToolProcess::stopAndRetire(std::move(process_));
}

bool BatchRun::run() {
    // Start stays clickable for a moment between two jobs; a click then must not begin a
    // second run inside the first.
    if (running_) {
        return false;
    }
    // Without a transcoder every job would fail alike: say so once and start nothing. A run
    // with nothing left to convert needs no transcoder.
    bool anyToConvert = false;
    for (int row = 0; row < model_.rowCount() && !anyToConvert; ++row) {
        anyToConvert = model_.cell(row, JobListModel::StatusColumn) != JobStatus::Done;
    }
    if (!anyToConvert) {
        // A press that converts nothing would otherwise end silently (or power the machine
        // off after no work at all).
        if (model_.rowCount() > 0) {
            prompter_.message(NothingToConvertText);
        }
        return false;
    }
    if (const QString problem = toolProblem(exeDir_, ToolName::Transcoder); !problem.isEmpty()) {
        prompter_.message(problem);
        return false;
    }
    running_ = true;
    abandoned_ = false;

    emit runStarted();
    emit progressCaptionShown(true);
    emit listButtonsEnabled(false);
    emit progressEditShown(false);

    // Rows added while the run is under way wait for the next run.
    const int rows = model_.rowCount();
    for (int row = 0; row < rows && !abandoned_; ++row) {
        if (row >= model_.rowCount()) {
            break;
        }
        if (model_.cell(row, JobListModel::StatusColumn) == JobStatus::Done) {
            continue;
        }
        convertRow(row);
    }

    emit startButtonPicture(skinPicture(QStringLiteral("start-a.bmp")));
    emit listButtonsEnabled(true);
    emit progressEditShown(true);
    emit progressCaptionShown(false);
    running_ = false;
    if (!abandoned_) {
        emit afterDone();
    }
    return true;
}

void BatchRun::convertRow(int row) {
    JobDone = false;
    CurrentJobRow = row;

    // Everything that can fail is worked out before the transcoder starts, so a job that
    // cannot be converted never leaves a tool running or the window half switched.
    int seconds = 0;
    ToolCommand command;
    const QString duration = model_.record(row).Duration;
    try {
        seconds = TimeTextToSeconds(duration);
    } catch (const ConversionError&) {
        failBeforeStart(row, QStringLiteral("its length \"%1\" is not a time").arg(duration));
        return;
    }
    if (seconds <= 0) {
        failBeforeStart(
            row, QStringLiteral("the range to convert has no length (\"%1\")").arg(duration));
        return;
    }
    const QString videoSize = model_.record(row).VideoSize;
    try {
        command = BuildConvertCommand(model_, row);
    } catch (const ConversionError&) {
        failBeforeStart(
            row, QStringLiteral("its frame size \"%1\" is not two whole numbers").arg(videoSize));
        return;
    } catch (const ConvertCommandError& error) {
        failBeforeStart(row, error.reason());
        return;
    }

    // The command made the name unique, so nothing is there now: whatever is there if the job
    // does not finish, the tool wrote.
    QString output = model_.record(row).OutputPath;
    if (QFileInfo::exists(output)) {
        output.clear();
    }

    auto process = std::make_unique<ToolProcess>(exeDir_);
    QString errorText;
    if (!process->start(command, &errorText)) {
        // The row keeps its status; the message says why.
        JobDone = true;
        prompter_.message(errorText);
        return;
    }
    process_ = std::move(process);
    // The end is judged as soon as the tool has gone, not at the next tick.
    connect(process_.get(), &ToolProcess::ended, this, &BatchRun::tick, Qt::QueuedConnection);
    stop_ = Stop::None;
    lines_ = OutputLines();
    pendingSuccess_.reset();
    keptPart_.reset();
    failureNote_.clear();
    lastOutput_.start();
    jobName_ = QFileInfo(model_.record(row).SourcePath).fileName();
    jobOutput_ = output;
    jobText_.clear();
    monitor_.startJob(seconds);
    timeLeft_.restart();
    jobClock_.start();

    timer_->start();
    emit startButtonPicture(skinPicture(QStringLiteral("start-e.bmp")));
    emit startButtonEnabled(false);
    JobSeconds = seconds;
    emit progressBarStarted(JobSeconds);
    emit progressCaption(TimeLeftEstimate::caption(0, std::nullopt));
    model_.setCell(row, JobListModel::StatusColumn, JobStatus::Started);
    model_.setConverting(row, true);
    emit logButtonShown();
    emit jobStarted(row);

    if (!JobDone) {
        // Returns as soon as the job ends (setJobDone), or when the application leaves.
        QEventLoop loop;
        waitLoop_ = &loop;
        loop.exec();
        waitLoop_ = nullptr;
        if (!JobDone) {
            // Only the application's own exit ends the loop early: it is leaving.
            abandon();
        }
    }
}

void BatchRun::failBeforeStart(int row, const QString& reason) {
    const QString name = QFileInfo(model_.record(row).SourcePath).fileName();
    model_.setCell(row, JobListModel::StatusColumn, JobStatus::Failed);
    model_.setCellNote(row, JobListModel::StatusColumn,
                       QStringLiteral("Not converted: %1.").arg(reason));
    emit logAppended(QStringLiteral("Movaro: %1 was not converted: %2.").arg(name, reason));
    emit jobEnded(row, false);
    setJobDone();
}

void BatchRun::tick() {
    if (!process_ || JobDone) {
        return;
    }
    const QString text = process_->readWaiting();
    if (!text.isEmpty()) {
        lastOutput_.restart();
        emit logAppended(text);
        // Enough for the last lines; a long conversion prints far more.
        jobText_ = (jobText_ + text).right(JobTextKept);
        // Once the job has been judged or is being stopped, what the tool still says only
        // goes to the log.
        if (stop_ == Stop::None) {
            judge(lines_.take(text));
        }
    }
    if (process_->isDrained()) {
        if (stop_ == Stop::None) {
            judge(lines_.rest());
        }
        if (stop_ == Stop::None) {
            concludeEnded();
        } else {
            finishJob(false);
        }
        return;
    }
    if (!process_->isStopping() && lastOutput_.elapsed() >= silenceLimitMs_) {
        // A tool that has stopped talking has stopped working: end it, and the run goes on.
        if (stop_ == Stop::None) {
            stop_ = Stop::Silent;
            const QString seconds = QString::number(silenceLimitMs_ / 1000.0);
            failureNote_ =
                QStringLiteral("The transcoder stopped answering for %1 s; it was stopped.")
                    .arg(seconds);
            emit logAppended(QStringLiteral("Movaro: Quodec printed nothing for %1 s; %2 was "
                                            "stopped.")
                                 .arg(seconds, jobName_));
            applyStep(monitor_.endedWithoutVerdict());
        }
        process_->stop();
    }
}

void BatchRun::judge(const QString& lines) {
    if (lines.isEmpty()) {
        return;
    }
    MonitorStep step = monitor_.feed(lines);
    if (step.verdict == JobVerdict::Failed) {
        applyStep(step);
        stop_ = Stop::Failed;
        failureNote_ = FailureLine(lines);
        keptPart_ = ReportsKeptPart(lines);
        // A failed tool must not go on writing: it is stopped, and the next job waits until it
        // has gone (the ticks go on until then). One that kept a complete part of the range
        // ends on its own, and a stop now could cost that file.
        if (!keptPart_) {
            process_->stop();
        }
        return;
    }
    if (step.verdict == JobVerdict::Succeeded) {
        // The summary; the exit status has the last word, so "100%" waits for it.
        pendingSuccess_ = step;
        step.verdict = JobVerdict::Running;
        step.status.reset();
        step.barPosition.reset();
    }
    applyStep(step);
}

void BatchRun::concludeEnded() {
    if (pendingSuccess_ && !process_->crashed() && process_->exitCode() == 0) {
        applyStep(*pendingSuccess_);
        finishJob(true);
        return;
    }
    // Ended and read to the last byte, and still no verdict (or a summary followed by a
    // failing exit status): the job failed.
    const QString how = process_->crashed()
                            ? QStringLiteral("was killed or crashed")
                            : QStringLiteral("ended (exit code %1)").arg(process_->exitCode());
    failureNote_ = process_->crashed()
                       ? QStringLiteral("The transcoder was killed or crashed; the log says more.")
                       : QStringLiteral("The transcoder ended without finishing (exit code %1); "
                                        "the log says more.")
                             .arg(process_->exitCode());
    emit logAppended(QStringLiteral("Movaro: Quodec %1 without finishing %2.").arg(how, jobName_));
    applyStep(monitor_.endedWithoutVerdict());
    finishJob(false);
}

void BatchRun::applyStep(const MonitorStep& step) {
    if (step.barPosition) {
        // The bar's maximum is the job's length; a figure past it shows a full bar.
        emit progressBarPosition(qBound(0, *step.barPosition, JobSeconds));
    }
    if (step.status && CurrentJobRow >= 0 && CurrentJobRow < model_.rowCount()) {
        model_.setCell(CurrentJobRow, JobListModel::StatusColumn, *step.status);
    }
    if (step.elapsed && step.percent && step.verdict == JobVerdict::Running) {
        timeLeft_.addSample(jobClock_.elapsed(), *step.elapsed);
        emit progressCaption(
            TimeLeftEstimate::caption(*step.percent, timeLeft_.secondsLeft(JobSeconds)));
    }
}

void BatchRun::finishJob(bool succeeded) {
    timer_->stop();
    emit startButtonEnabled(true);
    const int row = CurrentJobRow;
    if (!succeeded) {
        noteFailure(row);
    }
    model_.setConverting(row, false);
    // A tool that printed its verdict finishes on its own and is reaped then.
    ToolProcess::retire(std::move(process_));
    emit jobEnded(row, succeeded);
    setJobDone();
}

void BatchRun::noteFailure(int row) {
    const bool rowShown = row >= 0 && row < model_.rowCount();
    // The tool's own last error line, with advice where the cause is one the user can mend;
    // else what the run saw (a crash, an exit without a verdict, silence).
    QString note = FailureCause(jobText_);
    if (note.isEmpty()) {
        note = failureNote_;
    }
    if (keptPart_ && stop_ == Stop::Failed && !jobOutput_.isEmpty() &&
        QFileInfo(jobOutput_).isFile()) {
        // The tool finished what the input held: that file is the user's, whole and playable.
        note = QStringLiteral("converted %1 of %2; the part converted is kept in %3")
                   .arg(keptPart_->reached, keptPart_->asked, QFileInfo(jobOutput_).fileName());
        emit logAppended(QStringLiteral("Movaro: %1 ended early: %2.").arg(jobName_, note));
        jobOutput_.clear();
    } else {
        removeUnfinishedOutput();
    }
    if (rowShown && stop_ != Stop::Abandoned) {
        model_.setCellNote(row, JobListModel::StatusColumn, note);
    }
}

void BatchRun::removeUnfinishedOutput() {
    // The tool has gone; a file under the job's name is a broken one it left behind.
    if (!jobOutput_.isEmpty() && QFileInfo(jobOutput_).isFile() && QFile::remove(jobOutput_)) {
        emit logAppended(QStringLiteral("Movaro: removed the unfinished %1.").arg(jobOutput_));
    }
    jobOutput_.clear();
}

void BatchRun::setJobDone() {
    JobDone = true;
    if (waitLoop_ != nullptr) {
        waitLoop_->quit();
    }
}

void BatchRun::abandon() {
    abandoned_ = true;
    if (!process_ || JobDone) {
        setJobDone();
        return;
    }
    if (stop_ == Stop::None) {
        // Not converted, and not failed either: the row waits for the next run.
        if (CurrentJobRow >= 0 && CurrentJobRow < model_.rowCount()) {
            model_.setCell(CurrentJobRow, JobListModel::StatusColumn, JobStatus::Ready);
        }
        emit progressBarPosition(0);
        emit logAppended(
            QStringLiteral("Movaro: converting was stopped; %1 was not converted.").arg(jobName_));
    }
    // A tool that failed but keeps a complete part is left to finish that file.
    if (stop_ != Stop::Failed) {
        stop_ = Stop::Abandoned;
    }
    process_->stop();
    if (!timer_->isActive()) {
        timer_->start();
    }
}

bool BatchRun::waitUntilIdle(int limitMs) {
    if (JobDone) {
        return true;
    }
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(this, &BatchRun::jobEnded, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    return JobDone;
}

QString BatchRun::skinPicture(const QString& name) const {
    return QDir(exeDir_).filePath(QStringLiteral("skin/") + name);
}
