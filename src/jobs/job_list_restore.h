#pragma once

#include <QString>

#include <functional>

class JobListModel;
class Prompter;

// At start: a job list left on disk by an end that was not normal is offered back
// ("Restore the list of N files from <date>?"). Yes appends its jobs in order, tells which
// sources are gone and what could not be read; No, or a file with nothing to restore,
// discards it. Never blocks the start on a damaged file.
// `rowsShown` runs once the rows are in, before any message, so the list is seen behind it.
void offerJobListRestore(JobListModel& model, Prompter& prompter, const QString& path,
                         const std::function<void()>& rowsShown = {});
