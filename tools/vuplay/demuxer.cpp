#include "demuxer.h"

#include "media_source.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vuplay {

namespace {

// A queue with this many packets holds a second or more of its stream.
constexpr std::size_t EnoughPackets = 64;
// Upper bound for the compressed data read ahead, all queues together.
constexpr std::size_t MaxQueuedBytes = 16 * 1024 * 1024;
constexpr auto FullQueuePause = std::chrono::milliseconds(10);

} // namespace

Demuxer::Demuxer(MediaSource& source, PacketQueue* video, PacketQueue* audio, double startSeconds)
    : source_(source)
    , video_(video)
    , audio_(audio)
    , startSeconds_(startSeconds) {}

void Demuxer::stop() {
    stopped_ = true;
    source_.interrupt();
}

void Demuxer::run() {
    if (startSeconds_ > 0) {
        seekToStart();
    }
    av::PacketPtr packet(av_packet_alloc());
    while (packet && !stopped_) {
        if (enoughQueued()) {
            std::this_thread::sleep_for(FullQueuePause);
            continue;
        }
        // The end of the file and a read error alike end the reading: what was read plays.
        if (av_read_frame(source_.format(), packet.get()) < 0) {
            break;
        }
        route(*packet);
    }
    for (PacketQueue* queue : {video_, audio_}) {
        if (queue != nullptr) {
            queue->finish();
        }
    }
}

void Demuxer::seekToStart() {
    // The key frame at or before the start; the decoders drop what lies before it. A start
    // past the end looks for the last picture near the end, not through the whole file.
    double seconds = startSeconds_;
    const double length = source_.lengthSeconds();
    if (length > 0 && seconds > length) {
        seconds = std::max(0.0, length - source_.nominalFrameDuration());
    }
    const double target = seconds + source_.startOffset();
    const auto timestamp = static_cast<std::int64_t>(target * AV_TIME_BASE);
    if (avformat_seek_file(source_.format(), -1, INT64_MIN, timestamp, timestamp, 0) < 0) {
        // Unseekable: decode from the start instead, which is slower but lands as well.
        avformat_seek_file(source_.format(), -1, INT64_MIN, 0, 0, 0);
    }
}

bool Demuxer::enoughQueued() const {
    std::size_t bytes = 0;
    bool allFull = true;
    for (const PacketQueue* queue : {video_, audio_}) {
        if (queue == nullptr || queue->aborted()) {
            continue;
        }
        bytes += queue->weight();
        allFull = allFull && queue->size() >= EnoughPackets;
    }
    // One starving queue keeps the reading going, up to the byte limit.
    return allFull || bytes >= MaxQueuedBytes;
}

void Demuxer::route(AVPacket& packet) {
    PacketQueue* queue = nullptr;
    if (video_ != nullptr && source_.videoStream() != nullptr &&
        packet.stream_index == source_.videoStream()->index) {
        queue = video_;
    } else if (audio_ != nullptr && source_.audioStream() != nullptr &&
               packet.stream_index == source_.audioStream()->index) {
        queue = audio_;
    }
    if (queue == nullptr) {
        av_packet_unref(&packet);
        return;
    }
    av::PacketPtr queued(av_packet_alloc());
    if (!queued) {
        av_packet_unref(&packet);
        return;
    }
    av_packet_move_ref(queued.get(), &packet);
    const auto size = static_cast<std::size_t>(queued->size);
    queue->push(std::move(queued), size);
}

} // namespace vuplay
