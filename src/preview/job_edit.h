#pragma once

struct TStartRecord;
class JobListModel;
class Prompter;

// What the trim, crop and volume dialogs share around their openings: the job converting now
// cannot be edited (it is told before the dialog opens, and again should it start while the
// dialog is open); a finished job that is edited is converted again with its new settings.

// False, after telling the user why, when the row's job is being converted.
bool mayEdit(const JobListModel& jobs, int row, Prompter& prompter);

// Stores what the dialog's OK gave for the row (see storeEdit).
void finishEdit(JobListModel& jobs, int row, const TStartRecord& edited, Prompter& prompter);
