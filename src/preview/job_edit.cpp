/*
 * Guards a dialog's edit at both ends: mayEdit asks the model before the dialog opens, and
 * finishEdit hands the result to storeEdit afterwards. Messages name the job by its source's file
 * name, without the folder.
 */
#include "preview/job_edit.h"

#include "platform/prompter.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QFileInfo>

namespace {

const QString ConvertingText =
    QStringLiteral("%1 is being converted now: its settings can change once it is done.");
const QString StartedMeanwhileText =
    QStringLiteral("%1 started converting meanwhile: it is converted with its settings as they "
                   "were, and the new ones were not kept.");

QString nameOf(const JobListModel& jobs, int row) {
    return QFileInfo(jobs.record(row).SourcePath).fileName();
}

} // namespace

bool mayEdit(const JobListModel& jobs, int row, Prompter& prompter) {
    if (!jobs.isConverting(row)) {
        return true;
    }
    prompter.message(ConvertingText.arg(nameOf(jobs, row)));
    return false;
}

void finishEdit(JobListModel& jobs, int row, const TStartRecord& edited, Prompter& prompter) {
    // The answer mayEdit gave may be out of date by now, so storeEdit's own outcome decides.
    if (storeEdit(jobs, row, edited) == EditOutcome::Converting) {
        prompter.message(StartedMeanwhileText.arg(nameOf(jobs, row)));
    }
}
