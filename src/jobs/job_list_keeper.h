#pragma once

#include "jobs/job_list_writer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class JobListModel;

// Keeps the job list's file up to date while rows exist: a change of the list starts a short
// delay, and what changed by then is written once, so a burst of changes (100 files added, a
// profile applied to every row) costs one write. A write holds only the rows that changed
// (appended to the journal beside the file); once the journal outgrows the list, the writer
// folds the two into a new file, from what it wrote. A row whose job reads as it was written is not
// written again (a progress tick changes nothing that is kept). The disk is written and synced on a
// thread of its own, in order; the window only gathers what changed. With no rows the files are
// removed.
class JobListKeeper final : public QObject {
    Q_OBJECT

public:
    static constexpr int DelayMs = 200;
    // While saving fails, it is tried again this often, changes or not.
    static constexpr int RetryMs = 2000;
    // A journal below this size is never folded into a new snapshot.
    static constexpr qint64 LeastJournalToFold = 64 * 1024;

    JobListKeeper(const JobListModel& model, QString path, QObject* parent = nullptr);

    // Writes now what changed since the last write, after every write still under way.
    void saveNow();
    // A normal end: the files go and nothing more is written.
    void discard();

    int writes() const { return writes_; }
    // Of the writes, those of the whole list (gathered from the model, or folded by the writer
    // from what it wrote).
    int snapshots() const { return snapshots_; }
    const QString& path() const { return path_; }

signals:
    // The file could not be written (a full or read-only disk): told once, until a write
    // succeeds again. The old file stays as it was, and every later change, and a retry now
    // and then, try again.
    void saveFailed(const QString& reason);
    void savedAgain();

private:
    void changed();
    void inserted(int first, int last);
    void removed(int first, int last);
    void moved(int first, int last, int destination);
    void touched(int first, int last);
    void reset();
    void save(bool now);
    QByteArray snapshotJobs();
    JobListJournal::Batch changes();
    void written(JobListWriter::Write::Kind kind, bool ok, const QString& error);

    const JobListModel& model_;
    QString path_;
    QTimer delay_;
    QTimer retry_;
    // Since the last write: the changes of the list's shape in order, the rows whose job may
    // have changed (by their place now), and a hash of every row's job as written.
    JobListJournal::Batch shape_;
    std::vector<int> dirty_;
    std::vector<size_t> written_;
    qint64 snapshotBytes_ = 0;
    qint64 journalBytes_ = 0;  // appended since the last snapshot
    bool needSnapshot_ = true; // the first write of a session, and after a failed one
    bool fileExists_ = false;
    bool discarded_ = false;
    bool failing_ = false;
    int writes_ = 0;
    int snapshots_ = 0;
    JobListWriter writer_; // last: its thread is done with every write before the rest goes
};
