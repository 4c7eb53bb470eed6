#pragma once

// One running filter graph: a buffer source fed with decoded frames, the chain described by
// filter_text, and a buffer sink the encoder reads from.

#include "av_ptr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quodec {

// What the source of a graph promises about the frames it receives.
struct VideoInput {
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational timeBase{1, 1000};
    AVRational sampleAspect{0, 1};
    AVRational frameRate{0, 1};
};

struct AudioInput {
    int sampleRate = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout channelLayout{};
    AVRational timeBase{1, 1000};
};

class FilterChain final {
public:
    static std::unique_ptr<FilterChain> video(const VideoInput& input, const std::string& filters,
                                              std::string& error);
    static std::unique_ptr<FilterChain> audio(const AudioInput& input, const std::string& filters,
                                              std::string& error);

    // Hands a frame to the graph (its references move into the graph).
    int push(AVFrame* frame);
    // Ends the input at `endPts` (source time base): the end of the last frame, so that the
    // constant-rate filter keeps that frame for its whole length.
    int close(std::int64_t endPts);
    // The next filtered frame; AVERROR(EAGAIN) when the graph needs more input, AVERROR_EOF at
    // the end.
    int pull(AVFrame* frame);

    AVFilterContext* sink() const { return sink_; }

private:
    FilterChain() = default;
    static std::unique_ptr<FilterChain> build(const char* sourceName, const std::string& args,
                                              const char* sinkName, const std::string& filters,
                                              std::string& error);

    av::FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr;   // owned by graph_
};

} // namespace quodec
