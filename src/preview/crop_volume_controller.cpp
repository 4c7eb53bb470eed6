#include "preview/crop_volume_controller.h"

#include "platform/dialog_look.h"
#include "platform/dialog_runner.h"
#include "platform/prompter.h"
#include "preview/crop_dialog.h"
#include "preview/volume_dialog.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

namespace {

const QString NoFileSelected = QStringLiteral("First select a file in the filelist!");

} // namespace

CropVolumeController::CropVolumeController(JobListModel& jobs, QItemSelectionModel& selection,
                                           Prompter& prompter, DialogRunner& dialogs,
                                           QWidget& mainWindow)
    : jobs_(jobs)
    , selection_(selection)
    , prompter_(prompter)
    , dialogs_(dialogs)
    , mainWindow_(mainWindow) {}

CropVolumeController::~CropVolumeController() = default;

int CropVolumeController::targetRow() {
    const std::vector<int> rows = targetJobs(jobs_, selection_);
    if (rows.empty()) {
        prompter_.message(NoFileSelected);
        return -1;
    }
    return rows.front();
}

void CropVolumeController::CropBtnClick() {
    if (!cropFrm_) {
        cropFrm_ = std::make_unique<TCropFrm>();
        adoptMainWindowLook(*cropFrm_, mainWindow_);
    }
    const int row = targetRow();
    if (row < 0) {
        return;
    }
    cropFrm_->loadFrom(jobs_.record(row));
    placeOnMainWindow(*cropFrm_, mainWindow_);
    if (dialogs_.run(*cropFrm_) == QDialog::Accepted && !jobs_.isSettled(row)) {
        // The rows cannot change while the dialog is modal, so the row still holds its job.
        cropFrm_->storeInto(jobs_.record(row));
    }
}

void CropVolumeController::effectBtnClick() {
    if (!effectFrm_) {
        effectFrm_ = std::make_unique<TEffectFrm>();
        adoptMainWindowLook(*effectFrm_, mainWindow_);
    }
    const int row = targetRow();
    if (row < 0) {
        return;
    }
    effectFrm_->loadFrom(jobs_.record(row));
    placeOnMainWindow(*effectFrm_, mainWindow_);
    if (dialogs_.run(*effectFrm_) == QDialog::Accepted && !jobs_.isSettled(row)) {
        effectFrm_->storeInto(jobs_.record(row));
    }
}
