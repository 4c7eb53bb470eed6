#pragma once

#include <QString>

#include <vector>

class JobListModel;
class QItemSelectionModel;
struct TStartRecord;

// The list commands and the rule by which a command finds the jobs it acts on. Selection is
// by whole rows; "the selected row" of a command is always the first selected in list order.

enum class MoveDirection { Up, Down };

// Selected rows in list order.
std::vector<int> selectedRows(const JobListModel& model, const QItemSelectionModel& selection);
// The first selected row, or -1.
int firstSelectedRow(const JobListModel& model, const QItemSelectionModel& selection);

// Target jobs: the selected rows; with none selected and exactly one row in the list, that
// row is selected and used; otherwise empty, and the command stops.
std::vector<int> targetJobs(const JobListModel& model, QItemSelectionModel& selection);

// Moves the first selected row one place; other rows keep their selection. Returns the
// row's new position, or -1 when nothing moved (no selection, first row up, last row down).
int moveSelectedRow(JobListModel& model, QItemSelectionModel& selection, MoveDirection direction);

// Deletes every selected row with its record.
void removeSelectedRows(JobListModel& model, const QItemSelectionModel& selection);

// Marks one row selected (whole row), keeping the others' selection.
void selectRow(QItemSelectionModel& selection, int row);

// What an edit of one job's settings (trim, crop, volume, profile) did to its row.
enum class EditOutcome {
    Stored,    // a job still to convert took the new settings
    Reopened,  // a finished job took them and is "ready" to be converted again
    Unchanged, // a finished job whose settings came back the same keeps its file and status
    Converting // the job converting now keeps what it is being converted with
};

// Stores `edited` as the row's job. The output path alone never reopens a finished job:
// a new name for a file already written is no new conversion.
EditOutcome storeEdit(JobListModel& model, int row, const TStartRecord& edited);

// "Convert again": finished and failed rows among `rows` become "ready", so the next run
// converts them (to a new name beside the file already written). The row converting stays.
// Returns how many rows changed.
int convertAgain(JobListModel& model, const std::vector<int>& rows);
