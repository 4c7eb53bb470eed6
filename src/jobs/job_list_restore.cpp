#include "jobs/job_list_restore.h"

#include "jobs/job_list_file.h"
#include "platform/prompter.h"
#include "records/job_list_model.h"

#include <QFile>
#include <QLocale>

#include <memory>

namespace {

// What a damaged list could still hold: a file far larger than any list is not read.
constexpr qint64 MaxListBytes = 64 * 1024 * 1024;

} // namespace

void offerJobListRestore(JobListModel& model, Prompter& prompter, const QString& path,
                         const std::function<void()>& rowsShown) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    SavedJobList saved;
    if (file.size() > MaxListBytes || !file.open(QIODevice::ReadOnly)) {
        saved.problems << QStringLiteral("the file cannot be read");
    } else {
        saved = parseJobList(file.readAll());
        file.close();
    }
    if (saved.jobs.empty()) {
        QFile::remove(path);
        return;
    }
    const QString when = saved.saved.isValid()
                             ? QLocale().toString(saved.saved.toLocalTime(), QLocale::ShortFormat)
                             : QStringLiteral("an earlier session");
    const int count = static_cast<int>(saved.jobs.size());
    const QString question =
        count == 1 ? QStringLiteral("Restore the list of 1 file from %1?").arg(when)
                   : QStringLiteral("Restore the list of %1 files from %2?").arg(count).arg(when);
    if (!prompter.confirm(question)) {
        // Files added while the question was open (named on the command line) are already
        // kept in that file, or are about to be: it stays for them.
        if (model.rowCount() == 0) {
            QFile::remove(path);
        }
        return;
    }
    RestoredJobs restored = prepareRestore(std::move(saved.jobs));
    for (SavedJob& job : restored.jobs) {
        model.appendRow(job.cells, std::make_unique<TStartRecord>(job.record));
    }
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
