/*
 * Turns the model's change signals into the smallest write that brings the file up to date. Each
 * signal is noted in shape_, dirty_ and written_ and starts a short delay; save then picks a
 * removal, a snapshot or an append, the last perhaps followed by a fold, and hands it to the
 * writer. Results come back through written, where a failure asks for a whole snapshot next time.
 * While needSnapshot_ is set the row notes are not kept, because the snapshot reads everything
 * from the model.
 */
#include "jobs/job_list_keeper.h"

#include "jobs/job_list_file.h"
#include "records/job_list_model.h"

#include <QHash>

#include <algorithm>

JobListKeeper::JobListKeeper(const JobListModel& model, QString path, QObject* parent)
    : QObject(parent)
    , model_(model)
    , path_(std::move(path))
    , writer_(path_, [this](JobListWriter::Write::Kind kind, bool ok, const QString& error) {
        // Queued to the keeper's own thread, so written can use the members without a lock. The
        // lambda copies the error text, as the reference may not outlive the callback.
        QMetaObject::invokeMethod(
            this, [this, kind, ok, error] { written(kind, ok, error); }, Qt::QueuedConnection);
    }) {
    fileExists_ = jobListExists(path_);
    delay_.setSingleShot(true);
    delay_.setInterval(DelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] { save(false); });
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] { save(false); });
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { inserted(first, last); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { removed(first, last); });
    connect(&model_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                moved(first, last, destination);
            });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                touched(topLeft.row(), bottomRight.row());
            });
    connect(&model_, &QAbstractItemModel::modelReset, this, &JobListKeeper::reset);
    // This signal does not tell which row went where, so the order can only be saved by writing
    // the whole list.
    connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] {
        needSnapshot_ = true;
        changed();
    });
}

void JobListKeeper::changed() {
    // A running delay is not started again. It counts from the first change, so a steady stream of
    // changes cannot put off saving for ever.
    if (!discarded_ && !delay_.isActive()) {
        delay_.start();
    }
}

void JobListKeeper::inserted(int first, int last) {
    // Called before the early return: even when no row is noted, the pending snapshot still needs
    // the timer to run.
    changed();
    if (needSnapshot_) {
        return;
    }
    const int count = last - first + 1;
    shape_.insert(first, count);
    written_.insert(written_.begin() + first, static_cast<size_t>(count), 0);
    // Rows at or behind the insertion move down before the new ones are added. Inserting rows 2 to
    // 3 turns dirty 1, 2 into 1, 4, and then 2 and 3 join them.
    for (int& row : dirty_) {
        row += row >= first ? count : 0;
    }
    for (int row = first; row <= last; ++row) {
        dirty_.push_back(row);
    }
}

void JobListKeeper::removed(int first, int last) {
    changed();
    if (needSnapshot_) {
        return;
    }
    const int count = last - first + 1;
    shape_.remove(first, count);
    written_.erase(written_.begin() + first, written_.begin() + last + 1);
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(),
                                [=](int row) { return row >= first && row <= last; }),
                 dirty_.end());
    // Rows inside the range are already gone from the list. Removing 1 to 2 from dirty 0, 2, 4
    // leaves 0, 4, and 4 becomes 2.
    for (int& row : dirty_) {
        row -= row > last ? count : 0;
    }
}

void JobListKeeper::moved(int first, int last, int destination) {
    changed();
    if (needSnapshot_) {
        return;
    }
    shape_.move(first, last, destination);
    const auto at = [this](int row) { return written_.begin() + row; };
    const int count = last - first + 1;
    // written_ and dirty_ must follow the same move as the model. Moving rows 1 to 2 before 5
    // sends dirty row 1 to 1 + 5 - 2 - 1 = 3, while row 3, which was passed over, goes up by 2 to
    // 1.
    if (destination > last) {
        std::rotate(at(first), at(last + 1), at(destination));
        for (int& row : dirty_) {
            if (row >= first && row <= last) {
                row += destination - last - 1;
            } else if (row > last && row < destination) {
                row -= count;
            }
        }
    } else {
        // Moving up mirrors this: with rows 3 to 4 going before 1, row 3 becomes 1 and row 1
        // becomes 3.
        std::rotate(at(destination), at(first), at(last + 1));
        for (int& row : dirty_) {
            if (row >= first && row <= last) {
                row -= first - destination;
            } else if (row >= destination && row < first) {
                row += count;
            }
        }
    }
}

void JobListKeeper::touched(int first, int last) {
    changed();
    if (needSnapshot_) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        dirty_.push_back(row);
    }
}

void JobListKeeper::reset() {
    changed();
    if (needSnapshot_) {
        return;
    }
    // Two different things: the assignment drops the operations noted so far, which no longer
    // matter, while clear() adds an operation that empties the list on replay.
    shape_ = {};
    shape_.clear();
    dirty_.clear();
    const int count = model_.rowCount();
    written_.assign(static_cast<size_t>(count), 0);
    if (count > 0) {
        shape_.insert(0, count);
        for (int row = 0; row < count; ++row) {
            dirty_.push_back(row);
        }
    }
}

void JobListKeeper::saveNow() {
    save(true);
}

void JobListKeeper::save(bool now) {
    delay_.stop();
    if (discarded_) {
        return;
    }
    using Kind = JobListWriter::Write::Kind;
    std::vector<JobListWriter::Write> writes;
    const auto add = [&writes](Kind kind) -> JobListWriter::Write& {
        writes.emplace_back();
        writes.back().kind = kind;
        return writes.back();
    };
    // With no rows left the files are to go, so the next row added has no journal to append to and
    // needs a snapshot. If no file was ever written, nothing is posted.
    if (model_.rowCount() == 0) {
        retry_.stop();
        needSnapshot_ = true;
        failing_ = false;
        if (!fileExists_) {
            return;
        }
        fileExists_ = false;
        add(Kind::Remove);
    } else if (needSnapshot_) {
        add(Kind::Snapshot).jobs = snapshotJobs();
    } else {
        JobListJournal::Batch batch = changes();
        if (!batch.isEmpty()) {
            journalBytes_ += batch.bytes().size();
            add(Kind::Append).batch = std::move(batch);
        }
        // The writer folds what it wrote into a new snapshot: the window gathers nothing more.
        if (journalBytes_ > std::max(snapshotBytes_, LeastJournalToFold)) {
            // An estimate, as the writer does not report the folded size; rows written twice count
            // twice. With a snapshot of 100 KB and a journal of 101 KB the fold starts, and the
            // next one waits for more than 201 KB.
            snapshotBytes_ += journalBytes_;
            journalBytes_ = 0;
            add(Kind::Fold);
        }
    }
    // Set when the write is handed over, not when it succeeds, since even a failed write may leave
    // a file that an emptied list must remove.
    if (!writes.empty() && writes.front().kind != Kind::Remove) {
        fileExists_ = true;
    }
    for (JobListWriter::Write& write : writes) {
        if (now) {
            QString error;
            const bool ok = writer_.writeNow(write, &error);
            // A write made now reports here directly, without the queue, so its outcome is known
            // before saveNow returns.
            written(write.kind, ok, error);
        } else {
            writer_.post(std::move(write));
        }
    }
}

void JobListKeeper::written(JobListWriter::Write::Kind kind, bool ok, const QString& error) {
    if (!ok) {
        // The hashes and the emptied batch already count this change as written, so an append
        // could not make up for it; only a full snapshot can.
        needSnapshot_ = true;
        if (!discarded_) {
            retry_.start();
        }
        if (!failing_) {
            failing_ = true;
            emit saveFailed(error);
        }
        return;
    }
    if (kind != JobListWriter::Write::Kind::Remove) {
        ++writes_;
        snapshots_ += kind == JobListWriter::Write::Kind::Append ? 0 : 1;
    }
    // A success reported while a snapshot is still owed belongs to an earlier write and does not
    // end the failure.
    if (failing_ && !needSnapshot_) {
        retry_.stop();
        failing_ = false;
        emit savedAgain();
    }
}

QByteArray JobListKeeper::snapshotJobs() {
    const int count = model_.rowCount();
    std::vector<size_t> hashes(static_cast<size_t>(count));
    QByteArray jobs = "Jobs=" + QByteArray::number(count) + '\n';
    for (int row = 0; row < count; ++row) {
        const QByteArray lines = jobListJob(model_, row);
        hashes[static_cast<size_t>(row)] = qHash(lines);
        jobs += "\n[Job " + QByteArray::number(row + 1) + "]\n";
        jobs += lines;
    }
    written_ = std::move(hashes);
    // Pending changes are dropped because the text just gathered contains them; appending them
    // again would apply them twice.
    shape_ = {};
    dirty_.clear();
    // Cleared before the write is done, so that changes made meanwhile are noted as appends to it;
    // written sets it again on failure.
    needSnapshot_ = false;
    snapshotBytes_ = jobs.size();
    journalBytes_ = 0;
    return jobs;
}

JobListJournal::Batch JobListKeeper::changes() {
    // A row touched many times within one delay is read and compared once.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    // The shape changes go first and the puts after them, because dirty_ holds the places rows
    // have now, after all those changes.
    JobListJournal::Batch batch = std::move(shape_);
    shape_ = {};
    for (const int row : dirty_) {
        if (row < 0 || row >= model_.rowCount()) {
            continue;
        }
        const QByteArray lines = jobListJob(model_, row);
        const size_t hash = qHash(lines);
        // Equal hashes mean the job reads as it was last handed to the writer, so touching a row
        // without a lasting change adds nothing to the batch.
        if (hash != written_[static_cast<size_t>(row)]) {
            batch.put(row, lines);
            written_[static_cast<size_t>(row)] = hash;
        }
    }
    dirty_.clear();
    return batch;
}

void JobListKeeper::discard() {
    // Set first: from here on changed starts no delay and save returns at once, so nothing brings
    // the files back after the removal.
    discarded_ = true;
    delay_.stop();
    retry_.stop();
    JobListWriter::Write remove;
    remove.kind = JobListWriter::Write::Kind::Remove;
    writer_.writeNow(remove, nullptr);
    fileExists_ = false;
}
