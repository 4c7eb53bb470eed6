#include "records/job_commands.h"

#include "records/job_list_model.h"

#include <QItemSelectionModel>

std::vector<int> selectedRows(const JobListModel& model, const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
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
    selection.select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
