#pragma once

#include <chrono>
#include <mutex>

namespace vuplay {

// The playback position in seconds of the source. It runs on the system clock from the last
// time it was set; the sound output sets it as it hands out samples, so the picture follows
// the sound. Without sound nothing sets it after the start and the system clock alone
// drives it. Safe to use from the audio callback and the main thread at once.
class MediaClock final {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Starts paused at 0.
    MediaClock() = default;

    void set(double seconds, TimePoint at);
    double at(TimePoint when) const;
    void pause(TimePoint when);
    void resume(TimePoint when);
    bool paused() const;

private:
    mutable std::mutex mutex_;
    double seconds_ = 0.0;
    TimePoint anchor_{};
    bool paused_ = true;
};

} // namespace vuplay
