#pragma once

#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// The job list on disk, so that a list survives a crash, a kill or a power cut: every row's
// cells and record in order, as a small INI-style text of our own. Values are escaped so
// that any file name (line breaks, blanks at either end, "%") comes back unchanged.

struct SavedJob {
    JobListModel::Cells cells;
    TStartRecord record;
    bool converting = false; // its tool was running: what it wrote is unfinished
};

struct SavedJobList {
    QDateTime saved;
    std::vector<SavedJob> jobs;
    QStringList problems; // what could not be read, one line each
};

// The file's text for the list as it stands. A converting row (or one showing a percentage)
// is written as converting; other statuses as they are.
QByteArray jobListText(const JobListModel& model, const QDateTime& savedAt);
// Its two parts: the head that names the time of saving, and the jobs, which alone tell
// whether the list changed.
QByteArray jobListHead(const QDateTime& savedAt);
QByteArray jobListJobs(const JobListModel& model);
// One row's lines, as its section holds them (without the section's name).
QByteArray jobListJob(const JobListModel& model, int row);
// A job from such lines; `problem` says what makes it unusable, empty when it is sound.
SavedJob readJobLines(const QByteArray& lines, QString* problem);

// Reads what is sound and reports the rest: a job without a source, with a number that is
// not one or a value out of range is left out with a line in `problems`; a file that is not
// a job list at all gives no jobs and one problem. Never throws.
SavedJobList parseJobList(const QByteArray& text);

// Every job section in its place, sound or not (changes written after the file name rows by
// their place); the head's time and generation where asked.
struct PlacedJob {
    SavedJob job;
    QString problem; // empty when the job is sound
};
std::vector<PlacedJob> parsePlacedJobs(const QByteArray& text, QDateTime* saved,
                                       QStringList* problems, QByteArray* generation = nullptr);

struct RestoredJobs {
    std::vector<SavedJob> jobs;
    QStringList missingSources; // left out: their source is gone
    QStringList removedOutputs; // unfinished files of jobs that were converting
};

// A saved list made ready to be shown again: a job whose source is gone is left out; a
// finished job whose output is gone is ready again; a job that was converting is ready again.
// Of that job only the transcoder's own unfinished files can go: the hidden part files of its
// output's name that no process holds any more. Whatever stands under the output's name
// itself (the user may have converted the source again since) is never touched.
RestoredJobs prepareRestore(std::vector<SavedJob> jobs);

// Writes a new file beside the old one, flushes it to the disk and renames it over the old
// one, so a crash during the write leaves the previous file whole.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
