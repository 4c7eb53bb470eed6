/*
 * Runs journal writes one at a time on a background thread. post() queues a write and wakes run(),
 * which performs it and reports through done_. writeNow() waits until the queue is empty and
 * nothing is being written, then writes on the caller's thread.
 */
#include "jobs/job_list_writer.h"

JobListWriter::JobListWriter(QString path, Done done)
    : journal_(std::move(path))
    , done_(std::move(done))
    , thread_([this] { run(); }) {}

JobListWriter::~JobListWriter() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, or the thread could miss the wake between its check and its sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JobListWriter::post(Write write) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(write));
    }
    wake_.notify_one();
}

// Not to be called from done_: busy_ stays true until that returns. done_ is not told of this
// write.
bool JobListWriter::writeNow(const Write& write, QString* error) {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return queue_.empty() && !busy_; });
    // Holding the lock keeps the writer's thread out meanwhile.
    return perform(write, error);
}

void JobListWriter::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, with every write done
        }
        const Write write = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Unlocked so that post() need not wait for the disk; busy_ covers the write already taken
        // off the queue.
        hold.unlock();
        QString error;
        const bool ok = perform(write, &error);
        done_(write.kind, ok, error);
        hold.lock();
        busy_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

bool JobListWriter::perform(const Write& write, QString* error) {
    switch (write.kind) {
    case Write::Kind::Snapshot:
        return journal_.writeSnapshot(write.jobs, error);
    case Write::Kind::Append:
        return journal_.append(write.batch, error);
    case Write::Kind::Fold:
        return journal_.fold(error);
    case Write::Kind::Remove:
        journal_.remove();
        return true;
    }
    return false;
}
