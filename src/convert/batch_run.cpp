#include "convert/batch_run.h"
#include "convert/batch_run_job.h"

#include "convert/convert_command.h"
#include "convert/run_notice.h"
#include "platform/prompter.h"
#include "proc/output_lines.h"
#include "proc/quodec_contract.h"
#include "proc/tool_check.h"
#include "proc/tool_names.h"
#include "proc/tool_process.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"
#include "records/time_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <utility>

#include <algorithm>
#include <optional>

namespace {

// The progress timer's period: how soon a job's end is seen and how often the bar moves.
constexpr int TickMs = 100;
const QString NothingToConvertText =
    QStringLiteral("Nothing to convert: every file in the list has been converted already.");
// How much of a job's latest output is kept to say why it failed.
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
    for (auto& job : jobs_) {
        ToolProcess::stopAndRetire(std::move(job->process));
    }
}

void BatchRun::setFilesAtOnce(int files) {
    filesAtOnce_ = std::max(1, files);
}

bool BatchRun::run() {
    // Start stays clickable for a moment between two jobs; a click then must not begin a
    // second run inside the first.
    if (running_) {
        return false;
    }
    // Without a transcoder every job would fail alike: say so once and start nothing. A run
    // with nothing left to convert needs no transcoder.
    filesToConvert_ = 0;
    runSeconds_ = 0;
    countRows(0);
    if (filesToConvert_ == 0) {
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
    tally_ = {};
    nextRow_ = 0;
    lastRow_ = model_.rowCount();
    runFiles_ = filesAtOnce_;
    filesOver_ = 0;
    secondsOver_ = 0;

    emit runStarted();
    emit progressCaptionShown(true);
    emit listButtonsEnabled(false);
    emit progressEditShown(false);
    if (several()) {
        runClock_.start();
        runTimeLeft_.restart();
        emit progressBarStarted(runSeconds_);
        showRunProgress();
    }
    fillSlots();
    return true;
}

void BatchRun::countRows(int from) {
    for (int row = from; row < model_.rowCount(); ++row) {
        if (model_.cell(row, JobListModel::StatusColumn) == JobStatus::Done) {
            continue;
        }
        ++filesToConvert_;
        try {
            runSeconds_ +=
                std::max(0, TimeTextToSeconds(std::as_const(model_).record(row).Duration));
        } catch (const ConversionError&) {
            // That job fails before it starts, and counts for nothing.
        }
    }
}

void BatchRun::setMoreRowsToCome(bool more) {
    moreRowsToCome_ = more;
    if (running_ && !more && !filling_ && jobs_.empty()) {
        finishRun();
    }
}

void BatchRun::takeNewRows() {
    if (!running_ || abandoned_) {
        return;
    }
    countRows(lastRow_);
    lastRow_ = model_.rowCount();
    fillSlots();
}

void BatchRun::fillSlots() {
    if (filling_) {
        refill_ = true;
        return;
    }
    filling_ = true;
    do {
        refill_ = false;
        while (!abandoned_ && static_cast<int>(jobs_.size()) < runFiles_ && nextRow_ < lastRow_ &&
               nextRow_ < model_.rowCount()) {
            const int row = nextRow_++;
            if (model_.cell(row, JobListModel::StatusColumn) == JobStatus::Done) {
                continue;
            }
            startRow(row);
        }
    } while (refill_);
    filling_ = false;
    if (jobs_.empty() && (abandoned_ || !moreRowsToCome_)) {
        finishRun();
    }
}

void BatchRun::startRow(int row) {
    // Everything that can fail is worked out before the transcoder starts, so a job that
    // cannot be converted never leaves a tool running or the window half switched.
    int seconds = 0;
    ToolCommand command;
    const QString duration = std::as_const(model_).record(row).Duration;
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
    const QString videoSize = std::as_const(model_).record(row).VideoSize;
    try {
        // Rows already converting are seen by the command: no two jobs write one file.
        command = BuildConvertCommand(model_, row);
    } catch (const ConversionError&) {
        failBeforeStart(
            row, QStringLiteral("its frame size \"%1\" is not two whole numbers").arg(videoSize));
        return;
    } catch (const ConvertCommandError& error) {
        failBeforeStart(row, error.reason());
        return;
    }

    // The tool writes under a hidden name of its own and publishes the whole file under this
    // one (or the next free one); nothing here ever removes a file by this name.
    const QString output = std::as_const(model_).record(row).OutputPath;
    if (startsWithoutRoom(row, seconds)) {
        return;
    }

    auto process = std::make_unique<ToolProcess>(exeDir_);
    QString errorText;
    if (!process->start(command, &errorText)) {
        // The row keeps its status; the message says why.
        fileOver(seconds);
        prompter_.message(errorText);
        return;
    }
    auto job = std::make_unique<Job>();
    job->id = nextJobId_++;
    job->row = row;
    job->seconds = seconds;
    job->process = std::move(process);
    job->name = QFileInfo(std::as_const(model_).record(row).SourcePath).fileName();
    job->output = output;
    job->estimate = EstimatedOutputBytes(std::as_const(model_).record(row), seconds);
    job->monitor.startJob(seconds);
    job->lastOutput.start();
    job->clock.start();
    // The end is judged as soon as the tool has gone, not at the next tick.
    connect(
        job->process.get(), &ToolProcess::ended, this,
        [this, id = job->id] {
            if (Job* j = findJob(id)) {
                tickJob(*j);
            }
        },
        Qt::QueuedConnection);
    jobs_.push_back(std::move(job));

    timer_->start();
    emit startButtonPicture(skinPicture(QStringLiteral("start-e.bmp")));
    emit startButtonEnabled(false);
    if (!several()) {
        emit progressBarStarted(seconds);
        emit progressCaption(TimeLeftEstimate::caption(0, std::nullopt));
    }
    model_.setCell(row, JobListModel::StatusColumn, JobStatus::Started);
    model_.setConverting(row, true);
    model_.setWaitsForRoom(row, false);
    emit logButtonShown();
    emit jobStarted(row);
}

void BatchRun::failBeforeStart(int row, const QString& reason, const QString& note) {
    ++tally_.failed;
    const QString name = QFileInfo(std::as_const(model_).record(row).SourcePath).fileName();
    model_.setCell(row, JobListModel::StatusColumn, JobStatus::Failed);
    model_.setCellNote(row, JobListModel::StatusColumn,
                       note.isEmpty() ? QStringLiteral("Not converted: %1.").arg(reason) : note);
    QString line = QStringLiteral("Movaro: %1 was not converted: %2.").arg(name, reason);
    if (several()) {
        line.prepend(QStringLiteral("[%1] ").arg(row + 1));
    }
    emit logAppended(line);
    fileOver(0);
    emit jobEnded(row, false);
}

BatchRun::Job* BatchRun::findJob(int id) const {
    for (const auto& job : jobs_) {
        if (job->id == id) {
            return job.get();
        }
    }
    return nullptr;
}

void BatchRun::tick() {
    // A job that ends leaves the list and may let the next one in: visit by id.
    std::vector<int> ids;
    for (const auto& job : jobs_) {
        ids.push_back(job->id);
    }
    for (const int id : ids) {
        if (Job* job = findJob(id)) {
            tickJob(*job);
        }
    }
}

void BatchRun::tickJob(Job& job) {
    const QString text = job.process->readWaiting();
    if (!text.isEmpty()) {
        job.lastOutput.restart();
        logToolOutput(job, text, false);
        // Enough for the last lines; a long conversion prints far more.
        job.text = (job.text + text).right(JobTextKept);
        const QString lines = job.lines.take(text);
        notePublished(job, lines);
        // Once the job has been judged or is being stopped, what the tool still says only
        // goes to the log.
        if (job.stop == Stop::None) {
            judge(job, lines);
        }
    }
    if (job.process->isDrained()) {
        logToolOutput(job, {}, true);
        const QString lines = job.lines.rest();
        notePublished(job, lines);
        if (job.stop == Stop::None) {
            judge(job, lines);
        }
        if (job.stop == Stop::None) {
            concludeEnded(job);
        } else if (job.stop == Stop::Abandoned && publishedWhole(job)) {
            // Stopped too late to matter: the file was whole and published. It is the user's
            // converted file, never removed, and the job counts as converted.
            logForJob(job, QStringLiteral("Movaro: %1 was already converted when it was "
                                          "stopped; its file is kept.")
                               .arg(job.name));
            MonitorStep done;
            done.verdict = JobVerdict::Succeeded;
            done.status = JobStatus::Done;
            done.barPosition = 0;
            takePublishedName(job);
            applyStep(job, done);
            finishJob(job, true);
        } else {
            finishJob(job, false);
        }
        return; // the job is gone
    }
    if (!job.process->isStopping() && job.lastOutput.elapsed() >= silenceLimitMs_) {
        // A tool that has stopped talking has stopped working: end it, and the run goes on.
        if (job.stop == Stop::None) {
            job.stop = Stop::Silent;
            const QString seconds = QString::number(silenceLimitMs_ / 1000.0);
            job.failureNote =
                QStringLiteral("The transcoder stopped answering for %1 s; it was stopped.")
                    .arg(seconds);
            logForJob(job,
                      QStringLiteral("Movaro: Quodec printed nothing for %1 s; %2 was stopped.")
                          .arg(seconds, job.name));
            applyStep(job, job.monitor.endedWithoutVerdict());
        }
        job.process->stop();
    }
}

void BatchRun::judge(Job& job, const QString& lines) {
    if (lines.isEmpty()) {
        return;
    }
    MonitorStep step = job.monitor.feed(lines);
    if (step.verdict == JobVerdict::Failed) {
        applyStep(job, step);
        job.stop = Stop::Failed;
        job.failureNote = FailureLine(lines);
        job.keptPart = ReportsKeptPart(lines);
        if (ReportsDiskFull(lines)) {
            // One full disk fails one job; the others writing there stop rather than fail in
            // turn, and the rest of that folder's jobs wait for room.
            const QString folder = QFileInfo(job.output).absolutePath();
            job.failureNote = DiskFullText(folder) + QLatin1Char('.');
            model_.setWaitsForRoom(job.row, true);
            if (!fullFolders_.contains(folder)) {
                fullFolders_ << folder;
                stopJobsTo(folder);
                emit diskFull(folder);
            }
        }
        // A failed tool must not go on writing: it is stopped, and its slot stays taken until
        // it has gone. One that kept a complete part of the range ends on its own, and a stop
        // now could cost that file.
        if (!job.keptPart) {
            job.process->stop();
        }
        return;
    }
    if (step.verdict == JobVerdict::Succeeded) {
        // The summary; the exit status has the last word, so "100%" waits for it.
        job.pendingSuccess = step;
        step.verdict = JobVerdict::Running;
        step.status.reset();
        step.barPosition.reset();
    }
    applyStep(job, step);
}

void BatchRun::concludeEnded(Job& job) {
    if (job.pendingSuccess && !job.process->crashed() && job.process->exitCode() == 0) {
        takePublishedName(job);
        applyStep(job, *job.pendingSuccess);
        finishJob(job, true);
        return;
    }
    // Ended and read to the last byte, and still no verdict (or a summary followed by a
    // failing exit status): the job failed.
    const QString how = job.process->crashed()
                            ? QStringLiteral("was killed or crashed")
                            : QStringLiteral("ended (exit code %1)").arg(job.process->exitCode());
    job.failureNote =
        job.process->crashed()
            ? QStringLiteral("The transcoder was killed or crashed; the log says more.")
            : QStringLiteral("The transcoder ended without finishing (exit code %1); the log says "
                             "more.")
                  .arg(job.process->exitCode());
    logForJob(job, QStringLiteral("Movaro: Quodec %1 without finishing %2.").arg(how, job.name));
    applyStep(job, job.monitor.endedWithoutVerdict());
    finishJob(job, false);
}

void BatchRun::applyStep(Job& job, const MonitorStep& step) {
    if (step.status && job.row < model_.rowCount()) {
        model_.setCell(job.row, JobListModel::StatusColumn, *step.status);
    }
    if (several()) {
        if (step.elapsed && step.verdict == JobVerdict::Running) {
            job.elapsed = qBound(0, *step.elapsed, job.seconds);
            // The bar speaks for the whole run; each row's hint tells its own time left.
            job.timeLeft.addSample(job.clock.elapsed(), *step.elapsed);
            if (step.percent && job.row < model_.rowCount()) {
                model_.setCellNote(job.row, JobListModel::StatusColumn,
                                   TimeLeftEstimate::caption(
                                       *step.percent, job.timeLeft.secondsLeft(job.seconds)));
            }
            showRunProgress();
        }
        return;
    }
    if (step.barPosition) {
        // The bar's maximum is the job's length; a figure past it shows a full bar.
        emit progressBarPosition(qBound(0, *step.barPosition, job.seconds));
    }
    if (step.elapsed && step.percent && step.verdict == JobVerdict::Running) {
        job.timeLeft.addSample(job.clock.elapsed(), *step.elapsed);
        emit progressCaption(
            TimeLeftEstimate::caption(*step.percent, job.timeLeft.secondsLeft(job.seconds)));
    }
}

void BatchRun::finishJob(Job& job, bool succeeded) {
    const int row = job.row;
    if (succeeded) {
        ++tally_.converted;
    } else if (job.stop == Stop::Abandoned) {
        ++tally_.stopped;
    } else if (job.keptPart && !job.published.isEmpty()) {
        ++tally_.partial;
    } else {
        ++tally_.failed;
    }
    if (!succeeded) {
        noteFailure(job);
    } else {
        noteStreamsAndCarried(job);
    }
    model_.setConverting(row, false);
    // A tool that printed its verdict finishes on its own and is reaped then.
    ToolProcess::retire(std::move(job.process));
    const int seconds = job.seconds;
    const auto at =
        std::find_if(jobs_.begin(), jobs_.end(), [&job](const auto& j) { return j.get() == &job; });
    jobs_.erase(at); // `job` is gone from here on
    if (jobs_.empty()) {
        timer_->stop();
        emit startButtonEnabled(true);
    }
    fileOver(seconds);
    emit jobEnded(row, succeeded);
    // The slot is free: the next row starts now, not at the next tick.
    fillSlots();
}

void BatchRun::noteFailure(Job& job) {
    const bool rowShown = job.row < model_.rowCount();
    // The tool's own last error line, with advice where the cause is one the user can mend;
    // else what the run saw (a crash, an exit without a verdict, silence).
    // A full disk is told plainly, with its folder; the tool's own line is in the log.
    QString note = ReportsDiskFull(job.failureNote) ? QString() : FailureCause(job.text);
    if (note.isEmpty()) {
        note = job.failureNote;
    }
    if (job.keptPart && job.stop == Stop::Failed && !job.published.isEmpty()) {
        // The tool finished what the input held and published it: that file is the user's,
        // whole and playable.
        takePublishedName(job);
        note = QStringLiteral("converted %1 of %2; the part converted is kept in %3")
                   .arg(job.keptPart->reached, job.keptPart->asked,
                        QFileInfo(job.published).fileName());
        logForJob(job, QStringLiteral("Movaro: %1 ended early: %2.").arg(job.name, note));
        if (rowShown) {
            emit jobEndedEarly(job.row, job.keptPart->reached, job.keptPart->asked);
        }
    } else {
        removeOrphanedPart(job);
    }
    if (rowShown && job.stop != Stop::Abandoned) {
        model_.setCellNote(job.row, JobListModel::StatusColumn, note);
    } else if (rowShown && !job.failureNote.isEmpty()) {
        // Stopped for a reason of its own (its disk filled): the row waits and says why.
        model_.setCellNote(job.row, JobListModel::StatusColumn, job.failureNote);
    } else if (rowShown && several()) {
        // Its time left is over: a row that was only stopped has nothing to explain.
        model_.setCellNote(job.row, JobListModel::StatusColumn, QString());
    }
}

void BatchRun::fileOver(int seconds) {
    ++filesOver_;
    secondsOver_ += seconds;
    if (several()) {
        showRunProgress();
    }
}

void BatchRun::showRunProgress() {
    int position = secondsOver_;
    for (const auto& job : jobs_) {
        position += job->elapsed;
    }
    position = std::min(position, runSeconds_);
    emit progressBarPosition(position);
    if (position > 0) {
        runTimeLeft_.addSample(runClock_.elapsed(), position);
    }
    const int percent = ProgressMonitor::percentOf(position, runSeconds_).value_or(0);
    emit progressCaption(
        QStringLiteral("%1 of %2 files  -  ").arg(filesOver_).arg(filesToConvert_) +
        TimeLeftEstimate::caption(percent, runTimeLeft_.secondsLeft(runSeconds_)));
}

void BatchRun::abandon() {
    if (!running_ || abandoned_) {
        return;
    }
    abandoned_ = true;
    if (jobs_.empty()) {
        // Between two starts (a message about a failed start is open): the call that opened
        // it ends the run.
        if (!filling_) {
            finishRun();
        }
        return;
    }
    for (auto& job : jobs_) {
        if (job->stop == Stop::None && (job->pendingSuccess || !job->published.isEmpty())) {
            // Its file is whole and published: it ends on its own and counts as converted.
            continue;
        }
        if (job->stop == Stop::None) {
            // Not converted, and not failed either: the row waits for the next run.
            if (job->row < model_.rowCount()) {
                model_.setCell(job->row, JobListModel::StatusColumn, JobStatus::Ready);
            }
            logForJob(*job, QStringLiteral("Movaro: converting was stopped; %1 was not converted.")
                                .arg(job->name));
        }
        // A tool that failed but keeps a complete part is left to finish that file.
        if (job->stop != Stop::Failed) {
            job->stop = Stop::Abandoned;
        }
        job->process->stop();
    }
    emit progressBarPosition(0);
    if (!timer_->isActive()) {
        timer_->start();
    }
}

void BatchRun::finishRun() {
    if (!running_) {
        return;
    }
    timer_->stop();
    emit startButtonPicture(skinPicture(QStringLiteral("start-a.bmp")));
    emit listButtonsEnabled(true);
    emit progressEditShown(true);
    emit progressCaptionShown(false);
    running_ = false;
    const QString summary =
        RunNotice::runSummary(tally_.converted, tally_.partial, tally_.failed, tally_.stopped);
    emit runSummary(summary);
    if (!abandoned_) {
        emit afterDone();
    }
    emit runEnded();
}

QString BatchRun::skinPicture(const QString& name) const {
    return QDir(exeDir_).filePath(QStringLiteral("skin/") + name);
}
