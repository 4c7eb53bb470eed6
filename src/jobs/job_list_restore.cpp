/*
 * Brings a job list found on disk back into the model at start, if the user agrees. The file is
 * read, the question is put, and the jobs go through prepareRestore and are moved into new rows.
 * After that, missing sources, removed outputs and read problems are told together in one closing
 * message. Declining removes the file only while the model holds no rows.
 */
#include "jobs/job_list_restore.h"

#include "jobs/job_list_file.h"
#include "jobs/job_list_journal.h"
#include "platform/prompter.h"
#include "records/job_list_model.h"

#include <QFile>
#include <QLocale>

#include <memory>

void offerJobListRestore(JobListModel& model, Prompter& prompter, const QString& path,
                         const std::function<void()>& rowsShown) {
    if (!jobListExists(path)) {
        return;
    }
    SavedJobList saved = readJobList(path);
    if (saved.jobs.empty()) {
        JobListJournal(path).remove();
        return;
    }
    const QString when = saved.saved.isValid()
                             ? QLocale().toString(saved.saved.toLocalTime(), QLocale::ShortFormat)
                             : QStringLiteral("an earlier session");
    const int count = static_cast<int>(saved.jobs.size());
    // The count is filled in before the date text, so the last arg() finds just %2 left to
    // replace.
    const QString question =
        count == 1 ? QStringLiteral("Restore the list of 1 file from %1?").arg(when)
                   : QStringLiteral("Restore the list of %1 files from %2?").arg(count).arg(when);
    if (!prompter.confirm(question)) {
        // Files added while the question was open (named on the command line) are already
        // kept in that file, or are about to be: it stays for them.
        if (model.rowCount() == 0) {
            JobListJournal(path).remove();
        }
        return;
    }
    // Just saved.jobs is moved from here; saved.problems is still read for the closing message.
    RestoredJobs restored = prepareRestore(std::move(saved.jobs));
    std::vector<JobListModel::NewRow> rows;
    rows.reserve(restored.jobs.size());
    for (SavedJob& job : restored.jobs) {
        rows.push_back(
            {std::move(job.cells), std::make_unique<TStartRecord>(std::move(job.record))});
    }
    model.appendRows(std::move(rows));
    // This counts rows that were there before as well, so the callback can run even when no saved
    // job came back.
    if (rowsShown && model.rowCount() > 0) {
        rowsShown();
    }
    QStringList told;
    if (!restored.missingSources.isEmpty()) {
        told << QStringLiteral("These files are gone and were left out of the list:\n") +
                    restored.missingSources.join(QLatin1Char('\n'));
    }
    if (!restored.removedOutputs.isEmpty()) {
        told << QStringLiteral("Unfinished files that conversions had left were removed:\n") +
                    restored.removedOutputs.join(QLatin1Char('\n'));
    }
    if (!saved.problems.isEmpty()) {
        told << QStringLiteral("Some jobs of the saved list could not be read:\n") +
                    saved.problems.join(QLatin1Char('\n'));
    }
    if (!told.isEmpty()) {
        prompter.message(told.join(QStringLiteral("\n\n")));
    }
}
