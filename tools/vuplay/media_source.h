#pragma once

#include "av_ptr.h"

#include <atomic>
#include <string>

namespace vuplay {

// An opened source file: its container, and a ready decoder for each stream the player
// uses (the best video stream and the best sound stream; either may be missing).
class MediaSource final {
public:
    MediaSource() = default;
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens `path` as a local file (never as a URL or a protocol). Returns a short text
    // naming the problem, or an empty text on success.
    std::string open(const std::string& path);

    // Makes a blocking read inside the container return, so the reader can stop.
    void interrupt() { interrupted_ = true; }

    AVFormatContext* format() const { return format_.get(); }
    AVStream* videoStream() const;
    AVStream* audioStream() const;
    AVCodecContext* videoCodec() const { return videoCodec_.get(); }
    AVCodecContext* audioCodec() const { return audioCodec_.get(); }
    // The container's first time stamp in seconds; the player counts time from it.
    double startOffset() const;
    // Seconds from the start to the first picture that can be decoded, when the file starts
    // with pictures that need a key frame it does not hold; negative otherwise.
    double firstKeySeconds() const { return firstKeySeconds_; }
    // Seconds from the start to the end of the content; negative when unknown.
    double lengthSeconds() const;
    // Seconds per video frame, when the stream does not say it frame by frame.
    double nominalFrameDuration() const;

private:
    static int interruptCallback(void* opaque);
    av::CodecContextPtr openDecoder(int streamIndex, std::string& problem) const;

    std::atomic<bool> interrupted_{false};
    av::InputFormatPtr format_;
    double firstKeySeconds_ = -1;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    av::CodecContextPtr videoCodec_;
    av::CodecContextPtr audioCodec_;
};

// FFmpeg's text for an error code.
std::string errorText(int errorCode);

} // namespace vuplay
