#pragma once

#include "jobs/job_list_journal.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes the job list's snapshot and journal on a thread of its own, in the order the writes
// were posted, so the window never waits for the disk to take and sync them. Every posted
// write is done before the writer is destroyed.
class JobListWriter final {
public:
    struct Write {
        enum class Kind { Snapshot, Append, Fold, Remove };
        Kind kind = Kind::Append;
        QByteArray jobs;             // a snapshot's jobs
        JobListJournal::Batch batch; // an append's changes
    };
    // Told on the writer's thread after each posted write.
    using Done = std::function<void(Write::Kind kind, bool ok, const QString& error)>;

    JobListWriter(QString path, Done done);
    ~JobListWriter();
    JobListWriter(const JobListWriter&) = delete;
    JobListWriter& operator=(const JobListWriter&) = delete;

    void post(Write write);
    // Waits for the posted writes, then does this one on the calling thread.
    bool writeNow(const Write& write, QString* error);

private:
    void run();
    bool perform(const Write& write, QString* error);

    JobListJournal journal_;
    Done done_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Write> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
