/*
 * Keeps the position as a base second plus the time passed since an anchor, with one mutex
 * guarding both and the paused flag. While paused, the base alone is the position.
 */
#include "media_clock.h"

namespace vuplay {

namespace {

double elapsed(MediaClock::TimePoint from, MediaClock::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void MediaClock::set(double seconds, TimePoint at) {
    std::lock_guard lock(mutex_);
    seconds_ = seconds;
    anchor_ = at;
}

double MediaClock::at(TimePoint when) const {
    std::lock_guard lock(mutex_);
    return paused_ ? seconds_ : seconds_ + elapsed(anchor_, when);
}

// Folds the running time into the base: set to 10 and paused 2 s later, it holds 12. A second
// pause adds nothing.
void MediaClock::pause(TimePoint when) {
    std::lock_guard lock(mutex_);
    if (!paused_) {
        seconds_ += elapsed(anchor_, when);
        paused_ = true;
    }
}

void MediaClock::resume(TimePoint when) {
    std::lock_guard lock(mutex_);
    if (paused_) {
        // Moving the anchor keeps the paused time out of the position.
        anchor_ = when;
        paused_ = false;
    }
}

bool MediaClock::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

} // namespace vuplay
