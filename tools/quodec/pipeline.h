#pragma once

// One stream's way through the tool: decoder (owned by the input), frame fitter, filter chain,
// encoder, and its place in the output.

#include "av_ptr.h"
#include "filter_chain.h"
#include "frame_fitter.h"

#include <cstdint>
#include <memory>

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

    // Input time (stream time base) from which on decoded frames lie past the range.
    std::int64_t endPts = INT64_MAX;
    // Guess for the next frame's time when a decoder gives none.
    std::int64_t nextPts = AV_NOPTS_VALUE;

    bool inputClosed = false; // the filter chain has been told that input ended
    bool sinkEnded = false;   // the filter chain delivered its last frame
    std::int64_t framesEncoded = 0;
    double outputSeconds = 0.0; // end of what went to the encoder, in output time
};

} // namespace quodec
