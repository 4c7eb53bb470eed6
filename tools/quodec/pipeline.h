#pragma once

// One stream's way through the tool: decoder (owned by the input), frame fitter, filter chain,
// encoder, and its place in the output. After set-up, a worker thread owns the decoding and
// filtering side, and the encoder too unless it encodes apart on an encoding thread; the
// fields they share are marked.

#include "av_ptr.h"
#include "filter_chain.h"
#include "frame_fitter.h"
#include "frame_times.h"
#include "hand_off_queue.h"
#include "rate_guard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quodec {

struct Pipeline {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int inputIndex = -1;
    AVStream* inputStream = nullptr;   // owned by the input file
    AVCodecContext* decoder = nullptr; // owned by the input file
    std::unique_ptr<VideoFrameFitter> videoFitter;
    std::unique_ptr<AudioFrameFitter> audioFitter;
    std::unique_ptr<FilterChain> filters;
    av::CodecContextPtr encoder;
    int outputIndex = -1;

    // A copied stream has no decoder, chain or encoder: its packets go to the output as they
    // are, moved by `shiftPts` (the range's start, stream time base). The first one taken is
    // the first key picture (or sound packet) at `copyFrom` or within `copySlack` before it.
    bool copied = false;
    std::int64_t shiftPts = 0;
    std::int64_t copyFrom = 0;
    std::int64_t copySlack = 0;
    std::int64_t copyLength = 1; // of one packet, when the packet does not tell
    bool copyStarted = false;
    // Pictures shown past the range's end, held until a picture within it shows whether they
    // are needed (as its reference); left out when none comes.
    std::vector<av::PacketPtr> copyPending;

    // Input time (stream time base) from which on decoded frames lie past the range.
    std::int64_t endPts = INT64_MAX;
    // Input time before which decoded pictures lack their key frame and are left out (the
    // first one shown then stands in from output time 0).
    std::int64_t firstShownPts = AV_NOPTS_VALUE;
    // Guess for the next frame's time when a decoder gives none.
    std::int64_t nextPts = AV_NOPTS_VALUE;
    // Keeps the frame times increasing; `held` is the frame it holds back, if any.
    std::unique_ptr<FrameTimes> times;
    AVRational placeTimeBase{1, 1000}; // of `times`: the stream's, or samples for sound
    av::FramePtr held{av_frame_alloc()};
    bool sinkEnded = false; // the filter chain delivered its last frame

    // Work space of the worker.
    av::FramePtr decoded{av_frame_alloc()};
    av::FramePtr filtered{av_frame_alloc()};
    // Work space of the encoding thread.
    av::PacketPtr encoded{av_packet_alloc()};
    // For a picture stream held under a player's rate.
    std::unique_ptr<RateGuard> rateGuard;

    // Shared with the reading thread.
    PacketQueue packets{64};
    std::thread worker;
    std::atomic<bool> inputClosed{false}; // the range is complete: no more packets needed
    std::atomic<std::int64_t> framesEncoded{0};
    std::atomic<double> outputSeconds{0.0}; // end of what went to the encoder, output time

    // Between the worker and the encoding thread: a few frames, so that decoding and scaling
    // the next picture overlap encoding this one.
    FrameQueue frames{4};
    std::thread encoding;

    // Sound decodes in a small part of its encoding time: handing each of its short frames to
    // another thread would cost more than it saves, so its worker encodes them itself.
    bool encodesApart() const { return type == AVMEDIA_TYPE_VIDEO && !copied; }
};

} // namespace quodec
