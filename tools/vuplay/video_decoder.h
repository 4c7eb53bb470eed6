#pragma once

#include "media_queues.h"

#include <optional>

namespace vuplay {

// Decodes the video packets on its own thread into pictures for the main thread. Pictures
// before the start second are decoded and dropped, so the first one shown is the one at that
// second, not the key frame before it.
class VideoDecoder final {
public:
    // `frameDuration`: seconds per picture when a picture does not carry its own.
    VideoDecoder(const DecoderSetup& setup, double frameDuration, PacketQueue& packets,
                 FrameQueue& frames);
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The thread body: decodes until the packets end, then finishes the picture queue.
    void run();

private:
    // False when the picture queue was aborted.
    bool receivePictures();
    bool deliver(av::FramePtr picture);

    DecoderSetup setup_;
    double frameDuration_;
    PacketQueue& packets_;
    FrameQueue& frames_;
    double nextSeconds_ = 0;
    bool anyQueued_ = false;
    // The last picture dropped before the start; shown when the start lies past the end.
    std::optional<VideoFrame> lastDropped_;
};

} // namespace vuplay
