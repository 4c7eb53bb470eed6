#pragma once

#include "media_queues.h"

#include <atomic>

namespace vuplay {

class MediaSource;

// Reads the source's packets on its own thread and hands each to its stream's queue.
// It reads ahead only so far: it waits while every queue has plenty or all of them together
// hold too many bytes.
class Demuxer final {
public:
    // A null queue means the stream is not played.
    Demuxer(MediaSource& source, PacketQueue* video, PacketQueue* audio, double startSeconds);
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    // The thread body: seeks, reads to the end of the file, then finishes both queues.
    void run();
    // Makes run() return soon, from any thread.
    void stop();

private:
    void seekToStart();
    bool enoughQueued() const;
    void route(AVPacket& packet);

    MediaSource& source_;
    PacketQueue* video_;
    PacketQueue* audio_;
    double startSeconds_;
    std::atomic<bool> stopped_{false};
};

} // namespace vuplay
