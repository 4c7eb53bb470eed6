#pragma once

#include "jobs/job_list_file.h"

#include <QByteArray>
#include <QString>

// The job list on disk as a snapshot (the job list file, whole) and, beside it, a journal of
// the changes made since, so that saving a change costs that change and not the whole list.
// The journal names the snapshot it follows (its generation); a journal of another snapshot
// is ignored, so a crash between writing a new snapshot and starting its journal gives back
// the new snapshot. Each journal record carries its length and a checksum and holds one batch
// of changes: a record cut short or damaged ends the reading, and what came before stands.
// Every write is synced before it counts.
class JobListJournal final {
public:
    explicit JobListJournal(QString path);

    // A batch of changes, in the order they were made. Rows are named by their place at the
    // moment of each change; a put gives a row its whole job.
    class Batch final {
    public:
        void insert(int first, int count);
        void remove(int first, int count);
        // Qt's sense: rows first..last go before `destination` as it stood.
        void move(int first, int last, int destination);
        void clear();
        void put(int row, const QByteArray& jobLines);
        bool isEmpty() const { return ops_.isEmpty(); }
        const QByteArray& bytes() const { return ops_; }

    private:
        QByteArray ops_;
    };

    // A new snapshot of the list (`jobs` as jobListJobs gives it) and an empty journal after it.
    bool writeSnapshot(const QByteArray& jobs, QString* error = nullptr);
    // Appends one batch as one record; false leaves what was there standing, and the next
    // save should write a snapshot.
    bool append(const Batch& batch, QString* error = nullptr);
    // The snapshot and journal this writer wrote, made into a new snapshot and an empty
    // journal after it, without the list's model: the window need not gather the whole list.
    bool fold(QString* error = nullptr);
    // Both files go.
    void remove();

    qint64 snapshotBytes() const { return snapshotBytes_; }
    qint64 journalBytes() const { return journalBytes_; }
    const QString& path() const { return path_; }

    // For tests: the process ends right after this step of a write (counted from 1 over every
    // step of every write); 0 for never.
    static void endAfterStep(int step);

private:
    QString path_;
    qint64 snapshotBytes_ = 0;
    qint64 journalBytes_ = 0;
};

// The journal's file beside the job list file.
QString jobListJournalPath(const QString& path);
// The list as the snapshot and its journal leave it. A journal's time of saving is its last
// sound record's.
SavedJobList readJobList(const QString& path);
// Whether either file is there.
bool jobListExists(const QString& path);
