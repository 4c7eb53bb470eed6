#include "audio_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vuplay {

AudioBuffer::AudioBuffer(std::size_t capacityBytes, int bytesPerSecond)
    : capacity_(capacityBytes)
    , bytesPerSecond_(bytesPerSecond) {}

bool AudioBuffer::push(double startSeconds, std::vector<std::uint8_t> samples) {
    std::unique_lock lock(mutex_);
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
    ReadResult result;
    {
        std::lock_guard lock(mutex_);
        while (result.bytes < length && !chunks_.empty()) {
            Chunk& chunk = chunks_.front();
            const std::size_t count =
                std::min(length - result.bytes, chunk.samples.size() - chunk.offset);
            std::memcpy(out + result.bytes, chunk.samples.data() + chunk.offset, count);
            chunk.offset += count;
            result.bytes += count;
            buffered_ -= count;
            result.endSeconds =
                chunk.startSeconds + static_cast<double>(chunk.offset) / bytesPerSecond_;
            if (chunk.offset == chunk.samples.size()) {
                chunks_.pop_front();
            }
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
