// Leaving: the close button, a close asked by the system or a signal, the steps that stop
// the run, the adding and the tools, and what is kept for the next start.

#include "app/mainfrm.h"

#include "convert/batch_run.h"
#include "convert/closing_sequence.h"
#include "dest/destination_history.h"
#include "jobs/file_addition.h"
#include "jobs/job_list_keeper.h"
#include "platform/power_service.h"
#include "platform/prompter.h"
#include "preview/preview_controller.h"
#include "proc/own_children.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"
#include "records/job_list_model.h"

#include <QCloseEvent>

namespace {

const QString CloseWhileConvertingQuestion =
    QStringLiteral("The current conversion will fail if you exit Movaro now.\r\n\r\nDo you want "
                   "to continue?");

bool anyRowToConvert(const JobListModel& jobs) {
    for (int row = 0; row < jobs.rowCount(); ++row) {
        if (jobs.cell(row, JobListModel::StatusColumn) != JobStatus::Done) {
            return true;
        }
    }
    return false;
}

} // namespace

void TForm1::finishSession() {
    // The history first: ending the tools can take seconds, in which the program may be
    // ended for good.
    saveHistory();
    if (keeper_) {
        keeper_->saveNow();
    }
    // Children still running when the window goes are ended, player first.
    services_.killer->killByName(ToolName::Player);
    services_.killer->killByName(ToolName::Transcoder);
    if (services_.power != nullptr) {
        services_.power->release();
    }
}

void TForm1::saveHistory() {
    if (history_) {
        history_->saveTo(folders_.DestinationIni);
    }
}

void TForm1::terminationRequested() {
    if (closing_ || leaving_->hasBegun()) {
        return;
    }
    closingUnasked_ = true;
    closeBtnClick();
}

void TForm1::closeBtnClick() {
    if (closing_ || leaving_->hasBegun()) {
        return; // already on its way out
    }
    if (!JobDone() && !closingUnasked_ &&
        !services_.prompter->confirm(CloseWhileConvertingQuestion)) {
        return;
    }
    closedDuringRun_ = runUnderWay();
    // The history first: stopping the tools takes moments in which the program may be ended
    // for good.
    saveHistory();
    leaving_->begin();
}

void TForm1::setUpLeaving() {
    ClosingSequence::Steps steps;
    steps.runUnderWay = [this] { return runUnderWay(); };
    // Every transcoder gets its grace period to stop and clean up, and its unfinished file
    // goes; the window stays live meanwhile.
    steps.stopRun = [this] { batch_->abandon(); };
    steps.addUnderWay = [this] { return adding_ != nullptr; };
    steps.cancelAdd = [this] { adding_->cancel(); };
    steps.endTools = [this] {
        preview_->closing();
        // Strays among this instance's own tools, if any; another instance's are never touched.
        services_.killer->killByName(ToolName::Transcoder);
        services_.killer->killByName(ToolName::Player);
    };
    steps.toolsLeft = [] { return OwnChildren::anyRunning(); };
    leaving_ = new ClosingSequence(std::move(steps), this);
    connect(leaving_, &ClosingSequence::closed, this, &TForm1::finishClosing);
}

void TForm1::finishClosing() {
    saveHistory();
    // A close forced by the system (a log-out, a kill) leaves the list to be offered back at
    // the next start, and so does a close during a run that left rows unconverted: the user
    // stopped the run, not the list. Any other close ends the list.
    if (closingUnasked_ || (closedDuringRun_ && anyRowToConvert(*jobs_))) {
        keeper_->saveNow();
    } else {
        keeper_->discard();
    }
    closing_ = true;
    close();
    emit quitRequested();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // A close asked by the system takes the same road as the close button.
    event->ignore();
    closeBtnClick();
}
