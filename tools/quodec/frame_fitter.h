#pragma once

// A filter graph is set up for the frame size, pixel format, sample rate and channel layout
// the stream starts with. Some files change these midway (an FLV may switch its sample rate);
// the fitters convert such frames back to what the graph expects, so the graph keeps its
// state (frame count, trim position) to the end.

#include "av_ptr.h"
#include "filter_chain.h"

namespace quodec {

class VideoFrameFitter final {
public:
    explicit VideoFrameFitter(const VideoInput& target)
        : target_(target) {}

    // Leaves `frame` as it is when it already fits; otherwise points it at a converted copy
    // owned by the fitter. Returns a negative AVERROR on failure.
    int fit(AVFrame*& frame);

private:
    VideoInput target_;
    SwsContext* scaler_ = nullptr; // owned by scalerOwner_
    av::SwsPtr scalerOwner_;
    av::FramePtr converted_;
};

class AudioFrameFitter final {
public:
    explicit AudioFrameFitter(const AudioInput& target);
    ~AudioFrameFitter();
    AudioFrameFitter(const AudioFrameFitter&) = delete;
    AudioFrameFitter& operator=(const AudioFrameFitter&) = delete;

    // As VideoFrameFitter::fit; returns 1 when the resampler holds the samples back for now
    // and there is nothing to pass on.
    int fit(AVFrame*& frame);

private:
    AudioInput target_;
    AVChannelLayout sourceLayout_{};
    int sourceRate_ = 0;
    AVSampleFormat sourceFormat_ = AV_SAMPLE_FMT_NONE;
    av::SwrPtr resampler_;
    av::FramePtr converted_;
};

} // namespace quodec
