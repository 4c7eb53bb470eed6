#include "video_decoder.h"

#include <utility>

namespace vuplay {

namespace {

// Time stamps are in milliseconds in the files played most; this absorbs their rounding.
constexpr double TimeSlack = 0.001;

} // namespace

VideoDecoder::VideoDecoder(const DecoderSetup& setup, double frameDuration, PacketQueue& packets,
                           FrameQueue& frames)
    : setup_(setup)
    , frameDuration_(frameDuration)
    , packets_(packets)
    , frames_(frames) {}

void VideoDecoder::run() {
    while (std::optional<av::PacketPtr> packet = packets_.pop()) {
        // A packet the decoder refuses is skipped; the next key frame recovers the picture.
        if (avcodec_send_packet(setup_.codec, packet->get()) < 0) {
            continue;
        }
        if (!receivePictures()) {
            return;
        }
    }
    if (packets_.aborted()) {
        frames_.abort();
        return;
    }
    avcodec_send_packet(setup_.codec, nullptr); // drain what the decoder still holds
    if (!receivePictures()) {
        return;
    }
    if (!anyQueued_ && lastDropped_) {
        frames_.push(std::move(*lastDropped_));
    }
    frames_.finish();
}

bool VideoDecoder::receivePictures() {
    while (true) {
        av::FramePtr picture(av_frame_alloc());
        if (!picture || avcodec_receive_frame(setup_.codec, picture.get()) < 0) {
            return true; // needs more input, or fully drained
        }
        if (!deliver(std::move(picture))) {
            return false;
        }
    }
}

bool VideoDecoder::deliver(av::FramePtr picture) {
    VideoFrame frame;
    const std::int64_t stamp = picture->best_effort_timestamp;
    frame.seconds = stamp == AV_NOPTS_VALUE
                        ? nextSeconds_
                        : static_cast<double>(stamp) * av_q2d(setup_.timeBase) - setup_.startOffset;
    frame.duration = picture->pkt_duration > 0
                         ? static_cast<double>(picture->pkt_duration) * av_q2d(setup_.timeBase)
                         : frameDuration_;
    frame.frame = std::move(picture);
    nextSeconds_ = frame.seconds + frame.duration;

    if (setup_.firstKeySeconds >= 0) {
        // Decoded without its key frame: grey or garbled, never shown.
        if (frame.seconds + frame.duration / 2 < setup_.firstKeySeconds) {
            return true;
        }
        // The first good picture stands in from a start before it, as in the conversion.
        if (frame.seconds > setup_.startSeconds) {
            frame.duration += frame.seconds - setup_.startSeconds;
            frame.seconds = setup_.startSeconds;
        }
        setup_.firstKeySeconds = -1;
    }
    // A picture that is over before the start second is not the one at that second.
    if (frame.seconds + frame.duration <= setup_.startSeconds + TimeSlack) {
        lastDropped_ = std::move(frame);
        return true;
    }
    lastDropped_.reset();
    if (!frames_.push(std::move(frame))) {
        return false;
    }
    anyQueued_ = true;
    return true;
}

} // namespace vuplay
