/*
 * Converts decoded frames that differ from the format a filter graph was built for, pictures with
 * libswscale and sound with libswresample. A matching frame passes through; otherwise the caller's
 * pointer is redirected to one output frame that the fitter reuses, so that result lasts only
 * until the next conversion or the fitter's end. Converters are created at the first mismatch and
 * kept for the frames that follow.
 */
#include "frame_fitter.h"

#include "console.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quodec {

int VideoFrameFitter::fit(AVFrame*& frame) {
    if (frame->width == target_.width && frame->height == target_.height &&
        frame->format == target_.pixelFormat) {
        return 0;
    }
    // An empty owner means that no scaler has been made yet, so the note is not repeated once one
    // exists.
    if (!scalerOwner_) {
        console::info("note: the picture format changes within the input; later frames are "
                      "converted to the first one's");
    }
    // The library returns the same context when the parameters still match, otherwise it frees the
    // old one and makes another. Ownership is therefore given up before the call and taken back
    // after it; keeping it would free the old context twice.
    scaler_ = sws_getCachedContext(scalerOwner_.release(), frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), target_.width,
                                   target_.height, target_.pixelFormat, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
    scalerOwner_.reset(scaler_);
    if (scaler_ == nullptr) {
        return AVERROR(EINVAL);
    }
    if (!converted_) {
        converted_.reset(av_frame_alloc());
        if (!converted_) {
            return AVERROR(ENOMEM);
        }
    }
    // Drops the previous picture, since new buffers must go into an empty frame. This also resets
    // the fields, so size and format have to be set again afterwards and before the allocation.
    av_frame_unref(converted_.get());
    converted_->width = target_.width;
    converted_->height = target_.height;
    converted_->format = target_.pixelFormat;
    int ret = av_frame_get_buffer(converted_.get(), 0);
    if (ret < 0) {
        return ret;
    }
    ret = sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, converted_->data,
                    converted_->linesize);
    if (ret < 0) {
        return ret;
    }
    // Carries over the time stamp and other properties, but not size, format or data, which stay
    // the target's.
    av_frame_copy_props(converted_.get(), frame);
    frame = converted_.get();
    return 0;
}

AudioFrameFitter::AudioFrameFitter(const AudioInput& target)
    : target_(target) {
    // A deep copy: the target's layout stays its owner's.
    target_.channelLayout = AVChannelLayout{};
    // Copying the struct may share a custom channel map with the caller, and this call first frees
    // whatever its destination holds. Without the clearing above it could free the caller's map.
    av_channel_layout_copy(&target_.channelLayout, &target.channelLayout);
}

// The layouts are plain C structs that may own a channel map, so they need explicit release; for
// one still zeroed this does nothing.
AudioFrameFitter::~AudioFrameFitter() {
    av_channel_layout_uninit(&target_.channelLayout);
    av_channel_layout_uninit(&sourceLayout_);
}

int AudioFrameFitter::fit(AVFrame*& frame) {
    // Layouts that decoders leave unspecified get the usual one for their channel count.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Read before the uninit, which zeroes the count. Two channels become stereo, and a count
        // of 0 is treated as mono. The caller's own frame is changed, even if it then turns out to
        // fit.
        const int channels = frame->ch_layout.nb_channels;
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_default(&frame->ch_layout, channels > 0 ? channels : 1);
    }
    // The comparison gives 0 for equal layouts, 1 for different ones and a negative value on
    // error, so only a proven match skips the conversion.
    if (frame->sample_rate == target_.sampleRate && frame->format == target_.sampleFormat &&
        av_channel_layout_compare(&frame->ch_layout, &target_.channelLayout) == 0) {
        return 0;
    }
    // The resampler keeps state from one frame to the next, so it is rebuilt only when the
    // incoming format changes again.
    const bool sameSource = resampler_ && frame->sample_rate == sourceRate_ &&
                            frame->format == sourceFormat_ &&
                            av_channel_layout_compare(&frame->ch_layout, &sourceLayout_) == 0;
    if (!sameSource) {
        if (!resampler_) {
            console::info("note: the sound format changes within the input; later samples are "
                          "converted to the first one's");
        }
        SwrContext* resampler = nullptr;
        int ret = swr_alloc_set_opts2(&resampler, &target_.channelLayout, target_.sampleFormat,
                                      target_.sampleRate, &frame->ch_layout,
                                      static_cast<AVSampleFormat>(frame->format),
                                      frame->sample_rate, 0, nullptr);
        // Taken into ownership before the result is checked, so that the failure paths free it
        // too.
        resampler_.reset(resampler);
        if (ret >= 0) {
            ret = swr_init(resampler);
        }
        if (ret < 0) {
            return ret;
        }
        sourceRate_ = frame->sample_rate;
        sourceFormat_ = static_cast<AVSampleFormat>(frame->format);
        av_channel_layout_uninit(&sourceLayout_);
        av_channel_layout_copy(&sourceLayout_, &frame->ch_layout);
    }
    if (!converted_) {
        converted_.reset(av_frame_alloc());
        if (!converted_) {
            return AVERROR(ENOMEM);
        }
    }
    av_frame_unref(converted_.get());
    converted_->sample_rate = target_.sampleRate;
    converted_->format = target_.sampleFormat;
    int ret = av_channel_layout_copy(&converted_->ch_layout, &target_.channelLayout);
    if (ret < 0) {
        return ret;
    }
    // An upper bound that includes samples still held inside: 1024 samples going from 22050 to
    // 44100 Hz need room for at least 2048. It is raised to 1 if not positive, because a sound
    // frame without samples cannot be given buffers.
    converted_->nb_samples = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (converted_->nb_samples <= 0) {
        converted_->nb_samples = 1;
    }
    if ((ret = av_frame_get_buffer(converted_.get(), 0)) < 0) {
        return ret;
    }
    ret = swr_convert(resampler_.get(), converted_->data, converted_->nb_samples,
                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (ret < 0) {
        return ret;
    }
    // The caller's pointer still refers to the unconverted frame here, so a result of 1 must keep
    // it from being passed on.
    if (ret == 0) {
        return 1; // all held back in the resampler for now
    }
    // Replaces the reserved capacity with the number of samples really written, so that the unused
    // tail is not played.
    converted_->nb_samples = ret;
    converted_->pts = frame->pts;
    frame = converted_.get();
    return 0;
}

} // namespace quodec
