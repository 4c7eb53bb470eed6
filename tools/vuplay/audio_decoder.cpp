/*
 * Turns compressed sound packets into time-stamped 16-bit chunks. run() feeds the codec,
 * receiveSamples() empties it after each accepted packet, and deliver() converts, stamps and trims
 * each frame before pushing it. Sound that cannot be decoded or converted is skipped, while an
 * aborted buffer comes back as false and ends the packet queue too. prepareConverter() keeps one
 * converter for as long as the frames' format stays the same.
 */
#include "audio_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vuplay {

AudioDecoder::AudioDecoder(const DecoderSetup& setup, const AudioFormat& format,
                           PacketQueue& packets, AudioBuffer& buffer)
    : setup_(setup)
    , format_(format)
    , packets_(packets)
    , buffer_(buffer)
    , frame_(av_frame_alloc()) {}

void AudioDecoder::run() {
    if (!frame_) {
        packets_.abort();
        return;
    }
    while (std::optional<av::PacketPtr> packet = packets_.pop()) {
        if (avcodec_send_packet(setup_.codec, packet->get()) < 0) {
            continue; // a damaged packet is a short gap in the sound
        }
        if (!receiveSamples()) {
            break;
        }
    }
    // A null packet makes the codec give out the frames it still holds; after an abort nobody
    // wants them.
    if (!packets_.aborted()) {
        avcodec_send_packet(setup_.codec, nullptr);
        receiveSamples();
    }
    av_channel_layout_uninit(&converterLayout_);
}

bool AudioDecoder::receiveSamples() {
    while (avcodec_receive_frame(setup_.codec, frame_.get()) >= 0) {
        const bool delivered = deliver(*frame_);
        av_frame_unref(frame_.get());
        if (!delivered) {
            packets_.abort(); // nobody listens any more: let the demuxer drop this stream
            return false;
        }
    }
    return true;
}

bool AudioDecoder::prepareConverter(const AVFrame& frame) {
    if (converter_ && frame.sample_rate == converterRate_ && frame.format == converterFormat_ &&
        av_channel_layout_compare(&frame.ch_layout, &converterLayout_) == 0) {
        return true;
    }
    converter_.reset();
    av_channel_layout_uninit(&converterLayout_);
    // Keeps the layout as the frame gave it, before an unspecified one is replaced by a default
    // below. Comparing with the replacement would rebuild the converter for each such frame.
    if (av_channel_layout_copy(&converterLayout_, &frame.ch_layout) < 0) {
        return false;
    }
    AVChannelLayout inLayout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, frame.ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&inLayout, &frame.ch_layout);
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format_.channels);
    SwrContext* converter = nullptr;
    int ret = swr_alloc_set_opts2(&converter, &outLayout, AV_SAMPLE_FMT_S16, format_.rate,
                                  &inLayout, static_cast<AVSampleFormat>(frame.format),
                                  frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Owned before the checks, so a failed swr_init frees it too; the empty converter_ then makes
    // the next frame try again.
    converter_.reset(converter);
    if (ret < 0 || (ret = swr_init(converter)) < 0) {
        converter_.reset();
        return false;
    }
    converterRate_ = frame.sample_rate;
    converterFormat_ = frame.format;
    return true;
}

bool AudioDecoder::deliver(const AVFrame& frame) {
    if (frame.sample_rate <= 0 || !prepareConverter(frame)) {
        return true; // samples that cannot be converted are skipped
    }
    // An upper bound that includes samples held back in the resampler; swr_convert returns the
    // real count and the vector shrinks to it.
    const int capacity = swr_get_out_samples(converter_.get(), frame.nb_samples);
    if (capacity <= 0) {
        return true;
    }
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(capacity) * format_.bytesPerFrame());
    std::uint8_t* out = samples.data();
    const int count =
        swr_convert(converter_.get(), &out, capacity,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (count <= 0) {
        return true;
    }
    samples.resize(static_cast<std::size_t>(count) * format_.bytesPerFrame());

    const std::int64_t stamp = frame.best_effort_timestamp;
    double start = stamp == AV_NOPTS_VALUE
                       ? nextSeconds_
                       : static_cast<double>(stamp) * av_q2d(setup_.timeBase) - setup_.startOffset;
    const double length = static_cast<double>(count) / format_.rate;
    // Moved on even when the sound is dropped below, so a following frame without a stamp
    // continues from the right time.
    nextSeconds_ = start + length;
    if (nextSeconds_ <= setup_.startSeconds) {
        return true;
    }
    if (start < setup_.startSeconds) {
        // With a start at 10 s and 1024 frames from 9.99 s at 44100 Hz, 441 frames go (1764 bytes
        // in stereo) and the rest is stamped 10 s. The min keeps rounding from reaching past the
        // end.
        const long frames = std::lround((setup_.startSeconds - start) * format_.rate);
        const std::size_t skip =
            std::min(static_cast<std::size_t>(frames) * format_.bytesPerFrame(), samples.size());
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(skip));
        start = setup_.startSeconds;
    }
    // Nothing left after the cut counts as delivered, since false would stop the decoding.
    return samples.empty() || buffer_.push(start, std::move(samples));
}

} // namespace vuplay
