#pragma once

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
class AudioBuffer final {
public:
    struct ReadResult {
        std::size_t bytes = 0; // bytes copied
        double endSeconds = 0; // source time just past the last byte copied (when bytes > 0)
    };

    AudioBuffer(std::size_t capacityBytes, int bytesPerSecond);
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Waits while full; a chunk is always taken when the buffer is empty, whatever its size.
    // Returns false once aborted.
    bool push(double startSeconds, std::vector<std::uint8_t> samples);
    // Copies up to `length` bytes without waiting.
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
    const int bytesPerSecond_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Chunk> chunks_;
    std::size_t buffered_ = 0;
    bool aborted_ = false;
};

} // namespace vuplay
