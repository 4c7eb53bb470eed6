#pragma once

// Hands demuxed packets from the reading thread to one stream's worker. Bounded, so the
// streams' workers stay close to each other in time and the output stays interleaved.

#include "av_ptr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace quodec {

class PacketQueue final {
public:
    explicit PacketQueue(std::size_t capacity)
        : capacity_(capacity) {}

    // Waits while the queue is full. Returns false, dropping the packet, once the queue has
    // been abandoned.
    bool push(av::PacketPtr packet);
    // No more packets will come.
    void finish();
    // Waits for the next packet. Returns false once the queue is finished and empty, or
    // abandoned.
    bool pop(av::PacketPtr& packet);
    // Ends the exchange from either side: waiting calls return and later packets are dropped.
    void abandon();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<av::PacketPtr> packets_;
    const std::size_t capacity_;
    bool finished_ = false;
    bool abandoned_ = false;
};

} // namespace quodec
