#pragma once

#include "audio_format.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace vuplay {

// Decoded sound waiting for the audio device: chunks of interleaved samples, each with the
// source time of its first sample. The decoder thread pushes, the audio callback reads.
// Bounded: push() waits while the buffer holds its capacity.
// Where the sound has a gap (it starts later than the picture, or packets are missing), the
// reader gets silence for the gap, so the time read keeps pace with the source.
class AudioBuffer final {
public:
    struct ReadResult {
        std::size_t bytes = 0; // bytes written, samples and gap silence
        double endSeconds = 0; // source time just past the last byte written (when bytes > 0)
    };

    // `startSeconds`: the source time of the first byte the reader wants.
    AudioBuffer(std::size_t capacityBytes, const AudioFormat& format, double startSeconds);
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Waits while full; a chunk is always taken when the buffer is empty, whatever its size.
    // Returns false once aborted.
    bool push(double startSeconds, std::vector<std::uint8_t> samples);
    // Writes up to `length` bytes without waiting; fewer when the buffer runs dry.
    ReadResult read(std::uint8_t* out, std::size_t length);
    void abort();
    std::size_t bufferedBytes() const;

private:
    struct Chunk {
        double startSeconds;
        std::vector<std::uint8_t> samples;
        std::size_t offset; // bytes already read
    };

    const std::size_t capacity_;
    const AudioFormat format_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Chunk> chunks_;
    std::size_t buffered_ = 0;
    double position_; // source time of the next byte to read
    bool aborted_ = false;
};

} // namespace vuplay
