#include "convert/batch_run.h"
#include "convert/batch_run_job.h"

#include "part_file.h"
#include "records/job_list_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include <algorithm>

// The run's side of its outputs: the room a job needs, the name the tool published, and the
// one file of a killed tool that may be removed.

// A job is not started when its folder's disk cannot hold it, or filled up earlier in this run;
// the run goes on with the jobs that fit.
bool BatchRun::startsWithoutRoom(int row, int seconds) {
    const QString folder = QFileInfo(std::as_const(model_).record(row).OutputPath).absolutePath();
    if (fullFolders_.contains(folder)) {
        // Not failed: the row waits for room, and the next run converts it.
        const QString note = DiskFullText(folder);
        model_.setCellNote(row, JobListModel::StatusColumn, note + QLatin1Char('.'));
        model_.setWaitsForRoom(row, true);
        ++tally_.stopped;
        logForRow(row, QStringLiteral("Movaro: %1 was not started: %2.")
                           .arg(QFileInfo(std::as_const(model_).record(row).SourcePath).fileName(),
                                note));
        fileOver(seconds);
        emit jobEnded(row, false);
        return true;
    }
    qint64 needed = EstimatedOutputBytes(std::as_const(model_).record(row), seconds);
    for (const auto& job : jobs_) {
        // What the jobs writing there now will still add.
        if (QFileInfo(job->output).absolutePath() == folder && job->seconds > 0) {
            needed += job->estimate * std::max(0, job->seconds - job->elapsed) / job->seconds;
        }
    }
    const QString shortage = SpaceShortage(folder, needed, freeSpace_);
    if (shortage.isEmpty()) {
        return false;
    }
    model_.setWaitsForRoom(row, true);
    failBeforeStart(row, shortage, shortage + QLatin1Char('.'));
    return true;
}

void BatchRun::notePublished(Job& job, const QString& lines) {
    if (const std::optional<QString> published = PublishedOutput(lines)) {
        job.published = *published;
    }
    if (std::optional<QString> carried = CarriedInfo(lines)) {
        job.carried = std::move(carried);
    }
    if (auto streams = ReportsStreams(lines)) {
        job.streams = std::move(streams);
    }
}

void BatchRun::noteStreamsAndCarried(Job& job) {
    if (job.row >= model_.rowCount()) {
        return;
    }
    // What became of each stream and what went along with the file are the row's last word; a
    // time left the hint told is over.
    QStringList words;
    if (job.streams) {
        words << StreamsText(*job.streams);
    }
    const QString carried = job.carried.value_or(QString());
    if (!carried.isEmpty()) {
        words << QStringLiteral("Carried: %1").arg(carried);
    }
    words.removeAll(QString());
    model_.setCellNote(job.row, JobListModel::StatusColumn, words.join(QLatin1Char('\n')));
    if (job.streams) {
        emit jobStreams(job.row, job.streams->picture, job.streams->sound);
    }
    if (job.carried) {
        emit jobCarried(job.row, carried);
    }
}

bool BatchRun::publishedWhole(const Job& job) const {
    return !job.published.isEmpty() && !job.process->crashed() && job.process->exitCode() == 0;
}

void BatchRun::takePublishedName(Job& job) {
    if (job.row >= model_.rowCount()) {
        return;
    }
    TStartRecord& record = model_.record(job.row);
    // Whatever was agreed to be replaced has been, or the file went to a free name.
    record.ReplacePath.clear();
    if (!job.published.isEmpty() && record.OutputPath.text() != job.published) {
        // The name was taken while the job ran: the tool took the next free one.
        logForJob(job, QStringLiteral("Movaro: %1 was taken meanwhile; %2 was written as %3.")
                           .arg(QFileInfo(record.OutputPath.text()).fileName(), job.name,
                                QFileInfo(job.published).fileName()));
        record.OutputPath = job.published;
        model_.setCell(job.row, JobListModel::DestinationColumn,
                       QFileInfo(job.published).fileName());
    }
}

void BatchRun::removeOrphanedPart(Job& job) {
    // A tool that ends in any way but SIGKILL removes its unfinished file itself. One that was
    // killed leaves it under the hidden name made of the output's name and its process id;
    // that file goes only when no process holds it any more. Nothing else is touched.
    const pid_t pid = job.process ? job.process->startedPid() : 0;
    if (job.output.isEmpty() || pid <= 0) {
        return;
    }
    const QFileInfo output(job.output);
    const QString part = output.absoluteDir().filePath(QFile::decodeName(QByteArray::fromStdString(
        partFileName(QFile::encodeName(output.fileName()).toStdString(), pid))));
    if (removeOwnerlessPart(QFile::encodeName(part).toStdString())) {
        logForJob(job, QStringLiteral("Movaro: removed the unfinished %1.").arg(part));
    }
}

void BatchRun::stopJobsTo(const QString& folder) {
    for (auto& job : jobs_) {
        if (job->stop != Stop::None || QFileInfo(job->output).absolutePath() != folder ||
            job->pendingSuccess || !job->published.isEmpty()) {
            continue;
        }
        job->stop = Stop::Abandoned;
        job->failureNote = DiskFullText(folder) + QLatin1Char('.');
        model_.setWaitsForRoom(job->row, true);
        if (job->row < model_.rowCount()) {
            model_.setCell(job->row, JobListModel::StatusColumn, JobStatus::Ready);
        }
        logForJob(
            *job,
            QStringLiteral("Movaro: %1 was stopped: %2.").arg(job->name, DiskFullText(folder)));
        job->process->stop();
    }
}
