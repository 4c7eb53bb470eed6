#pragma once

#include "audio_buffer.h"
#include "audio_format.h"
#include "media_queues.h"

#include <cstdint>
#include <vector>

namespace vuplay {

// Decodes the sound packets on its own thread, converts the samples to the output format and
// hands them to the audio buffer. Sound before the start second is cut off to the sample.
class AudioDecoder final {
public:
    AudioDecoder(const DecoderSetup& setup, const AudioFormat& format, PacketQueue& packets,
                 AudioBuffer& buffer);
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The thread body: decodes until the packets end or the buffer is aborted.
    void run();

private:
    // False when the buffer was aborted.
    bool receiveSamples();
    bool deliver(const AVFrame& frame);
    bool prepareConverter(const AVFrame& frame);

    DecoderSetup setup_;
    AudioFormat format_;
    PacketQueue& packets_;
    AudioBuffer& buffer_;
    av::FramePtr frame_;
    av::SwrPtr converter_;
    // What the converter was made for; a change mid-stream makes a new one.
    int converterRate_ = 0;
    int converterFormat_ = -1;
    AVChannelLayout converterLayout_{};
    double nextSeconds_ = 0;
};

} // namespace vuplay
