/*
 * Opens the crop or the volume dialog on one row of the job list and writes the result back. Both
 * clicks take the same path: targetRow picks and checks the row, the dialog is filled from its
 * record and run, and on OK a copy of the record takes the dialog's values and goes to finishEdit.
 * The crop click also starts a child process that writes a still picture. Its result comes by
 * signal while the dialog is open or later, so requests are numbered and a stale one is dropped.
 */
#include "preview/crop_volume_controller.h"

#include "platform/dialog_look.h"
#include "platform/dialog_runner.h"
#include "platform/prompter.h"
#include "preview/child_launcher.h"
#include "preview/crop_dialog.h"
#include "preview/job_edit.h"
#include "preview/preview_commands.h"
#include "preview/volume_dialog.h"
#include "records/conversion_error.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/start_record.h"
#include "records/time_text.h"

#include <QFile>
#include <QImage>
#include <utility>

namespace {

const QString NoFileSelected = QStringLiteral("First select a file in the filelist!");
const QString TakingPictureText = QStringLiteral("Taking the picture at %1 ...");
const QString NoPictureText = QStringLiteral("No picture of the source: %1");

} // namespace

CropVolumeController::CropVolumeController(JobListModel& jobs, QItemSelectionModel& selection,
                                           Prompter& prompter, DialogRunner& dialogs,
                                           QWidget& mainWindow)
    : jobs_(jobs)
    , selection_(selection)
    , prompter_(prompter)
    , dialogs_(dialogs)
    , mainWindow_(mainWindow) {}

// Defined here because the header only declares the two dialog classes, and unique_ptr needs their
// full types to delete them.
CropVolumeController::~CropVolumeController() = default;

int CropVolumeController::targetRow() {
    const std::vector<int> rows = targetJobs(jobs_, selection_);
    if (rows.empty()) {
        prompter_.message(NoFileSelected);
        return -1;
    }
    // Only the front row counts, even when several are selected: if that one is converting, the
    // click ends without trying the next.
    return mayEdit(jobs_, rows.front(), prompter_) ? rows.front() : -1;
}

void CropVolumeController::CropBtnClick() {
    // The dialog is made before the row is checked, so it exists after the first click even when
    // no row could be edited.
    if (!cropFrm_) {
        cropFrm_ = std::make_unique<TCropFrm>();
        adoptMainWindowLook(*cropFrm_, mainWindow_);
    }
    const int row = targetRow();
    if (row < 0) {
        return;
    }
    cropFrm_->loadFrom(std::as_const(jobs_).record(row));
    // Asked for before the dialog runs, because run returns only once the dialog is closed.
    requestFrame(std::as_const(jobs_).record(row));
    placeOnMainWindow(*cropFrm_, mainWindow_);
    if (dialogs_.run(*cropFrm_) == QDialog::Accepted) {
        // The rows cannot move while the dialog is modal, so the row still holds its job.
        TStartRecord edited = std::as_const(jobs_).record(row);
        // The values go into a copy: the model's record must change through finishEdit alone,
        // which can still find that the job has started converting.
        cropFrm_->storeInto(edited);
        finishEdit(jobs_, row, edited, prompter_);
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
    effectFrm_->loadFrom(std::as_const(jobs_).record(row));
    placeOnMainWindow(*effectFrm_, mainWindow_);
    if (dialogs_.run(*effectFrm_) == QDialog::Accepted) {
        TStartRecord edited = std::as_const(jobs_).record(row);
        effectFrm_->storeInto(edited);
        finishEdit(jobs_, row, edited, prompter_);
    }
}

void CropVolumeController::requestFrame(const TStartRecord& record) {
    // Counted before any early return, so each opening makes the earlier requests stale. With
    // request 1 still running, a second opening sets the count to 2, and the end of run 1 then
    // finds 1 != 2.
    const int request = ++frameRequests_;
    if (frames_.launcher == nullptr) {
        cropFrm_->showPictureText(QString());
        return;
    }
    double seconds = 0;
    // An empty previewPosition must not be called, as std::function would throw; it counts as
    // having no position.
    if (const auto shown =
            frames_.previewPosition ? frames_.previewPosition(record.SourcePath) : std::nullopt) {
        seconds = *shown;
    } else {
        try {
            seconds = TimeTextToSeconds(record.StartTime);
        } catch (const ConversionError&) {
            // A start time that cannot be read still gives a picture, the one at the source's
            // beginning.
            seconds = 0;
        }
    }
    // A name of its own for each opening of this session: a late picture of an earlier
    // opening never stands in for this one's, and leftovers of an earlier session are
    // written over.
    const QString bitmap = frames_.folder + QStringLiteral("/crop-frame-%1.bmp").arg(request);
    QString errorText;
    ChildRun* run =
        frames_.launcher->start(FrameCommand(record.SourcePath, seconds, bitmap), &errorText);
    if (run == nullptr) {
        cropFrm_->showPictureText(NoPictureText.arg(errorText));
        return;
    }
    // The text shows whole seconds while the command keeps the fraction: at 12.7 the picture is
    // taken at 12.700 and the text gives the time of second 12.
    cropFrm_->showPictureText(TakingPictureText.arg(SecondsToTimeText(static_cast<int>(seconds))));
    // The dialog is the connection's context, so the handler is dropped with it and cannot touch a
    // dialog that is gone.
    QObject::connect(run, &ChildRun::ended, cropFrm_.get(), [this, run, bitmap, request] {
        // QImage reads the whole file here, so the bitmap can be deleted at once. This comes
        // before the request check so that stale runs remove their files too.
        const QImage frame(bitmap);
        QFile::remove(bitmap);
        if (request != frameRequests_) {
            return;
        }
        // Null when the file is missing as well as when it cannot be read; the child's last line
        // then serves as the reason.
        if (frame.isNull()) {
            const QString why = run->lastLine();
            cropFrm_->showPictureText(NoPictureText.arg(
                why.isEmpty() ? QStringLiteral("the transcoder wrote none") : why));
        } else {
            cropFrm_->showPicture(frame);
        }
    });
}
