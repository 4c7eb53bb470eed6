/*
 * Passes decoded sound from a pushing thread to a reading audio callback under one mutex, and
 * turns holes in the source time into silence. push() blocks on space_ until read() or abort()
 * wakes it, while read() returns what is there. position_ carries the source time from one read to
 * the next.
 */
#include "audio_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vuplay {

namespace {

// A shorter gap is time-stamp jitter, not missing sound.
constexpr double GapTolerance = 0.05;

} // namespace

AudioBuffer::AudioBuffer(std::size_t capacityBytes, const AudioFormat& format, double startSeconds)
    : capacity_(capacityBytes)
    , format_(format)
    , position_(startSeconds) {}

bool AudioBuffer::push(double startSeconds, std::vector<std::uint8_t> samples) {
    std::unique_lock lock(mutex_);
    // The empty-buffer case lets through a chunk larger than capacity_, which would otherwise wait
    // until an abort.
    space_.wait(lock, [&] {
        return aborted_ || buffered_ == 0 || buffered_ + samples.size() <= capacity_;
    });
    if (aborted_) {
        return false;
    }
    buffered_ += samples.size();
    chunks_.push_back({startSeconds, std::move(samples), 0});
    return true;
}

AudioBuffer::ReadResult AudioBuffer::read(std::uint8_t* out, std::size_t length) {
    const double bytesPerSecond = format_.bytesPerSecond();
    const auto frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
    ReadResult result;
    {
        std::lock_guard lock(mutex_);
        while (result.bytes < length && !chunks_.empty()) {
            Chunk& chunk = chunks_.front();
            const double chunkPosition = chunk.startSeconds + chunk.offset / bytesPerSecond;
            std::size_t count = 0;
            if (chunkPosition > position_ + GapTolerance) {
                // The gap is cut to whole frames to keep the channels aligned, and is at least one
                // frame so that the loop advances. At 44100 Hz stereo, with position_ 1.0 and a
                // chunk at 1.5, it is 88200 bytes; a shorter request takes a part and the next
                // read goes on from position_.
                const auto gap = static_cast<std::size_t>((chunkPosition - position_) *
                                                          bytesPerSecond / frameBytes) *
                                 frameBytes;
                count = std::min(length - result.bytes, std::max(gap, frameBytes));
                std::memset(out + result.bytes, 0, count); // 16-bit silence is zero
                position_ += count / bytesPerSecond;
            } else {
                count = std::min(length - result.bytes, chunk.samples.size() - chunk.offset);
                std::memcpy(out + result.bytes, chunk.samples.data() + chunk.offset, count);
                chunk.offset += count;
                buffered_ -= count;
                // Taken from the chunk's own stamp rather than added up, so jitter below
                // GapTolerance does not accumulate.
                position_ = chunk.startSeconds + chunk.offset / bytesPerSecond;
                if (chunk.offset == chunk.samples.size()) {
                    chunks_.pop_front();
                }
            }
            result.bytes += count;
            result.endSeconds = position_;
        }
    }
    if (result.bytes > 0) {
        space_.notify_all();
    }
    return result;
}

void AudioBuffer::abort() {
    {
        std::lock_guard lock(mutex_);
        // Nothing clears this flag, so every later push returns false.
        aborted_ = true;
        chunks_.clear();
        buffered_ = 0;
    }
    space_.notify_all();
}

std::size_t AudioBuffer::bufferedBytes() const {
    std::lock_guard lock(mutex_);
    return buffered_;
}

} // namespace vuplay
