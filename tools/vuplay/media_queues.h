#pragma once

#include "av_ptr.h"
#include "sync_queue.h"

namespace vuplay {

// Compressed packets of one stream, from the demuxer to that stream's decoder. Weighted by
// their size in bytes; the demuxer keeps the total bounded.
using PacketQueue = SyncQueue<av::PacketPtr>;

// A decoded picture with its place in time, in seconds from the start of the source.
struct VideoFrame {
    av::FramePtr frame;
    double seconds = 0;
    double duration = 0;
};

// Decoded pictures, from the video decoder to the main thread. Bounded by its capacity.
using FrameQueue = SyncQueue<VideoFrame>;

// What a decoder needs to know about its stream and the start of playback.
struct DecoderSetup {
    AVCodecContext* codec = nullptr;
    AVRational timeBase{1, 1};
    double startOffset = 0;  // the container's first time stamp, seconds
    double startSeconds = 0; // nothing before this time is shown or heard
    // Pictures before this time (counted like startSeconds) lack their key frame and are
    // never shown; the first one after it stands in from the start. Negative: none such.
    double firstKeySeconds = -1;
};

} // namespace vuplay
