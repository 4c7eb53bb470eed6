/*
 * Works out which rows of the job list a command applies to, and moves, removes, edits or resets
 * them. Commands on the selection walk the model from top to bottom, so their rows come out in
 * ascending order without repeats. storeEdit() and convertAgain() take their rows from the caller
 * instead and leave a converting job alone. Both reopen a job by setting its status cell to Ready.
 */
#include "records/job_commands.h"

#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QItemSelectionModel>

std::vector<int> selectedRows(const JobListModel& model, const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Accepts a row selected as a whole and also one where the cell in column 0 is selected
        // without the others.
        if (selection.isRowSelected(row, {}) || selection.isSelected(model.index(row, 0))) {
            rows.push_back(row);
        }
    }
    return rows;
}

int firstSelectedRow(const JobListModel& model, const QItemSelectionModel& selection) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (selection.isRowSelected(row, {}) || selection.isSelected(model.index(row, 0))) {
            return row;
        }
    }
    return -1;
}

std::vector<int> targetJobs(const JobListModel& model, QItemSelectionModel& selection) {
    std::vector<int> rows = selectedRows(model, selection);
    // Two or more jobs with none selected give an empty result, which the settings band takes as
    // nothing to do.
    if (rows.empty() && model.rowCount() == 1) {
        selectRow(selection, 0);
        rows.push_back(0);
    }
    return rows;
}

int moveSelectedRow(JobListModel& model, QItemSelectionModel& selection, MoveDirection direction) {
    const int row = firstSelectedRow(model, selection);
    if (row < 0) {
        return -1;
    }
    const int to = direction == MoveDirection::Up ? row - 1 : row + 1;
    // With three rows, Down on row 2 gives 3, which equals rowCount(), so nothing moves.
    if (to < 0 || to >= model.rowCount()) {
        return -1;
    }
    // The selection follows the rows through the model's move signals.
    if (!model.moveRow(row, to)) {
        return -1;
    }
    selectRow(selection, to);
    return to;
}

void removeSelectedRows(JobListModel& model, const QItemSelectionModel& selection) {
    model.removeRowsAt(selectedRows(model, selection));
}

void selectRow(QItemSelectionModel& selection, int row) {
    const QModelIndex index = selection.model()->index(row, 0);
    // Select adds to the selection without clearing it, so rows selected earlier stay selected.
    selection.select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

namespace {

// Every setting of the conversion, that is every field but the output path.
bool sameConversion(const TStartRecord& a, const TStartRecord& b) {
    // A setting added to TStartRecord must be added here too, or an edit of it alone would count
    // as Unchanged on a finished job and be dropped.
    return a.SourcePath == b.SourcePath && a.SourceDuration == b.SourceDuration &&
           a.StartTime == b.StartTime && a.Duration == b.Duration &&
           a.ProfileName == b.ProfileName && a.OutputExt == b.OutputExt && a.Width == b.Width &&
           a.Height == b.Height && a.VideoSize == b.VideoSize && a.VFR == b.VFR &&
           a.VideoCodec == b.VideoCodec && a.VBR == b.VBR && a.ASR == b.ASR && a.AC == b.AC &&
           a.AudioCodec == b.AudioCodec && a.ABR == b.ABR && a.ZoomMode == b.ZoomMode &&
           a.CropTop == b.CropTop && a.CropLeft == b.CropLeft && a.CropRight == b.CropRight &&
           a.CropBottom == b.CropBottom && a.VolumePercent == b.VolumePercent && a.Cover == b.Cover;
}

} // namespace

EditOutcome storeEdit(JobListModel& model, int row, const TStartRecord& edited) {
    if (model.isConverting(row)) {
        return EditOutcome::Converting;
    }
    const bool finished = model.isSettled(row);
    // Compared before the assignment below, which would make both sides equal.
    if (finished && sameConversion(model.record(row), edited)) {
        return EditOutcome::Unchanged;
    }
    model.record(row) = edited;
    if (finished) {
        model.setCell(row, JobListModel::StatusColumn, JobStatus::Ready);
    }
    model.recordChanged(row);
    return finished ? EditOutcome::Reopened : EditOutcome::Stored;
}

int convertAgain(JobListModel& model, const std::vector<int>& rows) {
    int changed = 0;
    for (const int row : rows) {
        // The bounds come first, so the model is not asked about a row it does not have. A row
        // listed twice counts once, as the first pass has made it Ready.
        if (row < 0 || row >= model.rowCount() || model.isConverting(row) ||
            model.cell(row, JobListModel::StatusColumn) == JobStatus::Ready) {
            continue;
        }
        model.setCell(row, JobListModel::StatusColumn, JobStatus::Ready);
        ++changed;
    }
    return changed;
}
