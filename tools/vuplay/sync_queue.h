#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vuplay {

// A queue between one producer thread and one consumer thread. The producer ends it with
// finish(); abort() ends it at once for both sides, dropping what is queued. With a capacity,
// push() waits while the queue is full, so memory stays bounded.
// Each item may carry a weight (a packet's size in bytes) that the queue adds up.
template <typename T>
class SyncQueue final {
public:
    // capacity 0: push() never waits; the producer bounds the queue by other means.
    explicit SyncQueue(std::size_t capacity = 0)
        : capacity_(capacity) {}
    SyncQueue(const SyncQueue&) = delete;
    SyncQueue& operator=(const SyncQueue&) = delete;

    // Waits while full. Returns false (and drops the item) once the queue was aborted.
    bool push(T item, std::size_t weight = 0) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || !full(); });
        if (aborted_) {
            return false;
        }
        items_.push_back({std::move(item), weight});
        weight_ += weight;
        changed_.notify_all();
        return true;
    }

    // Waits for an item. Empty once the queue is finished and drained, or aborted.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || finished_ || !items_.empty(); });
        return takeFront();
    }

    // Never waits.
    std::optional<T> tryPop() {
        std::lock_guard lock(mutex_);
        return takeFront();
    }

    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        weight_ = 0;
        changed_.notify_all();
    }

    // True once nothing more will come out: finished and drained, or aborted.
    bool done() const {
        std::lock_guard lock(mutex_);
        return aborted_ || (finished_ && items_.empty());
    }

    bool aborted() const {
        std::lock_guard lock(mutex_);
        return aborted_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    std::size_t weight() const {
        std::lock_guard lock(mutex_);
        return weight_;
    }

private:
    struct Entry {
        T item;
        std::size_t weight;
    };

    bool full() const { return capacity_ > 0 && items_.size() >= capacity_; }

    std::optional<T> takeFront() {
        if (aborted_ || items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(items_.front().item));
        weight_ -= items_.front().weight;
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> items_;
    std::size_t weight_ = 0;
    bool finished_ = false;
    bool aborted_ = false;
};

} // namespace vuplay
