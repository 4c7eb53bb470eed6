#pragma once

// Hands items from one thread to another: demuxed packets from the reading thread to a
// stream's worker, filtered frames from the worker to the stream's encoder. Bounded, so the
// threads stay close to each other in time and the output stays interleaved.

#include "av_ptr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace quodec {

template <typename Item>
class HandOffQueue final {
public:
    explicit HandOffQueue(std::size_t capacity)
        : capacity_(capacity) {}

    // Waits while the queue is full. Returns false, dropping the item, once the queue has
    // been abandoned.
    bool push(Item item) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return abandoned_ || items_.size() < capacity_; });
        if (abandoned_) {
            return false;
        }
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // No more items will come.
    void finish() {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    // Waits for the next item. Returns false once the queue is finished and empty, or
    // abandoned.
    bool pop(Item& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return abandoned_ || finished_ || !items_.empty(); });
        if (abandoned_ || items_.empty()) {
            return false;
        }
        item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return true;
    }

    // Ends the exchange from either side: waiting calls return and later items are dropped.
    void abandon() {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        items_.clear();
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    const std::size_t capacity_;
    bool finished_ = false;
    bool abandoned_ = false;
};

using PacketQueue = HandOffQueue<av::PacketPtr>;
using FrameQueue = HandOffQueue<av::FramePtr>;

} // namespace quodec
