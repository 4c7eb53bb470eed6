/*
 * One mutex guards the deque and both flags, and one condition variable serves both sides, so
 * changes use notify_all: a single wake-up might reach a thread that still cannot go on.
 */
#include "packet_queue.h"

namespace quodec {

bool PacketQueue::push(av::PacketPtr packet) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return abandoned_ || packets_.size() < capacity_; });
    if (abandoned_) {
        return false;
    }
    packets_.push_back(std::move(packet));
    changed_.notify_all();
    return true;
}

void PacketQueue::finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool PacketQueue::pop(av::PacketPtr& packet) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return abandoned_ || finished_ || !packets_.empty(); });
    // After finish() the packets still queued are delivered first; after abandon() nothing more
    // is.
    if (abandoned_ || packets_.empty()) {
        return false;
    }
    packet = std::move(packets_.front());
    packets_.pop_front();
    changed_.notify_all();
    return true;
}

void PacketQueue::abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    packets_.clear();
    changed_.notify_all();
}

} // namespace quodec
