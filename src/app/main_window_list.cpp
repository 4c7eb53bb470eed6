// The job list's handlers: row presses, renaming, moving, removing and clearing rows.

#include "app/mainfrm.h"

#include "ui_mainfrm.h"

#include "jobs/job_list_view.h"
#include "jobs/name_editor.h"
#include "platform/prompter.h"
#include "preview/preview_controller.h"
#include "profiles/settings_band.h"
#include "records/conversion_error.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QLineEdit>

namespace {

const QString NoPreviewCaption = QStringLiteral("Preview the source file");

} // namespace

void TForm1::renameSelectedRow() {
    nameEditor_->editRow(firstSelectedRow(*jobs_, *selection_));
}

void TForm1::deleteKeyPressed() {
    // The key follows the button: not while a run holds the list still.
    if (ui->delBtn->isEnabled()) {
        delBtnClick();
    }
}

void TForm1::mUpBtnClick() {
    moveSelectedRow(true);
}

void TForm1::mDownBtnClick() {
    moveSelectedRow(false);
}

void TForm1::moveSelectedRow(bool up) {
    nameEditor_->finish();
    ui->listview->setUpdatesEnabled(false);
    const int row =
        ::moveSelectedRow(*jobs_, *selection_, up ? MoveDirection::Up : MoveDirection::Down);
    ui->listview->setUpdatesEnabled(true);
    if (row < 0) {
        return;
    }
    ui->listview->setFocus();
    ui->listview->scrollTo(jobs_->index(row, 0));
}

void TForm1::delBtnClick() {
    // An edit of a row that stays is stored; one of a row going away is dropped.
    if (selection_->isRowSelected(nameEditor_->editedRow(), {})) {
        nameEditor_->drop();
    }
    nameEditor_->finish();
    removeSelectedRows(*jobs_, *selection_);
    preview_->listCleared();
    if (jobs_->rowCount() == 0) {
        listEmptied();
    }
}

void TForm1::clearBtnClick() {
    nameEditor_->drop();
    jobs_->clear();
    listEmptied();
    preview_->listCleared();
}

void TForm1::listEmptied() {
    ui->startButton->setEnabled(false);
    ui->trimBtn->setEnabled(false);
    ui->CropBtn->setEnabled(false);
    ui->effectBtn->setEnabled(false);
    ui->listview->hide();
}

void TForm1::listviewMouseDown(Qt::MouseButton, const QPoint& viewportPos) {
    if (nameEditor_->listviewMouseDown(viewportPos)) {
        return;
    }
    const int row = ui->listview->rowAt(viewportPos);
    if (row < 0) {
        listEdit->hide();
        ui->videoNamelabel->setText(NoPreviewCaption);
        return;
    }
    try {
        rowPressed(row);
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

void TForm1::listviewKeyMoved(int row) {
    // The row a key went to shows as a pressed one does, without the name editor.
    try {
        rowPressed(row);
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

void TForm1::rowPressed(int row) {
    listEdit->hide();
    const TStartRecord& record = jobs_->record(row);
    preview_->rowPressed(record);

    const QString outputPath = record.OutputPath;
    ui->pathdir->setText(outputPath.left(outputPath.lastIndexOf(QLatin1Char('/')) + 1));
    // The profile box shows the job's profile (none when it is gone), and the quality boxes
    // the levels its bit rates stand for. Choosing from code raises no select event.
    band_->showJob(record);
    preview_->SnapshotFolder = ui->pathdir->text();
}
