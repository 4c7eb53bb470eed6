#include "frame_times.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quodec {

namespace {

// Weights of each new stamp in two running means of the stamps' distance from the sound laid
// end to end: the slow one decides that the sound has drifted (the jitter of stamps on a
// picture clock, up to a picture's length and always early, averages out in it), the quick
// one how far (it follows a step, such as a lost packet, without the slow one's lag).
constexpr double DriftWeight = 1.0 / 8;
constexpr double StepWeight = 1.0 / 4;

} // namespace

FrameTimes::FrameTimes(std::int64_t aheadLimit, std::int64_t backLimit, bool video,
                       std::int64_t driftLimit)
    : aheadLimit_(aheadLimit)
    , backLimit_(backLimit)
    , video_(video)
    , driftLimit_(driftLimit) {}

std::vector<FrameTimes::Placed> FrameTimes::add(std::int64_t pts, std::int64_t length) {
    std::vector<Placed> ready;
    const std::int64_t corrected = pts + offset_;
    if (held_) {
        const Frame held = *held_;
        held_.reset();
        if (corrected >= held.pts) {
            // The stream goes on from the held frame: a real gap.
            ready.push_back({true, place(held.pts, held.length)});
        } else {
            // The stream goes on from before it: one wrong time, put right after the last.
            ++corrections_;
            const std::int64_t at = lastEnd_;
            lastStart_ = at;
            lastEnd_ = at + held.length;
            ready.push_back({true, at});
        }
    }
    if (lastStart_ && corrected > lastEnd_ + aheadLimit_) {
        held_ = Frame{corrected, length};
        return ready;
    }
    ready.push_back({false, place(corrected, length)});
    return ready;
}

std::optional<FrameTimes::Placed> FrameTimes::finish() {
    if (!held_) {
        return std::nullopt;
    }
    const Frame held = *held_;
    held_.reset();
    return Placed{true, place(held.pts, held.length)};
}

std::int64_t FrameTimes::place(std::int64_t pts, std::int64_t length) {
    if (!video_) {
        return placeSound(pts, length);
    }
    std::int64_t at = pts;
    if (lastStart_) {
        const bool back = at <= *lastStart_;
        if (back) {
            // Everything after follows on from here.
            const std::int64_t wanted = *lastStart_ + length;
            offset_ += wanted - at;
            at = wanted;
            ++corrections_;
        }
    }
    lastStart_ = at;
    lastEnd_ = at + length;
    return at;
}

// Sound is laid end to end, as its samples follow each other, while its stamps stay close;
// a stamp that goes back further than jitter does moves the rest to follow on, a jump ahead
// (a real gap, see add) is kept, and a drift of the mean stamp away from where the frames lie
// is given back, so that the sound never strays far from the source's clock.
std::int64_t FrameTimes::placeSound(std::int64_t pts, std::int64_t length) {
    std::int64_t at = pts;
    if (lastStart_) {
        const std::int64_t distance = pts - lastEnd_;
        if (distance < -(2 * length + backLimit_)) {
            offset_ += lastEnd_ - pts;
            at = lastEnd_;
            drift_ = 0.0;
            step_ = 0.0;
            ++corrections_;
        } else if (distance > aheadLimit_) {
            drift_ = 0.0;
            step_ = 0.0;
        } else {
            at = lastEnd_;
            drift_ += (static_cast<double>(distance) - drift_) * DriftWeight;
            step_ += (static_cast<double>(distance) - step_) * StepWeight;
            if (driftLimit_ > 0 && std::abs(drift_) > static_cast<double>(driftLimit_)) {
                // Times still increase; what is left of the drift comes back in later stamps.
                at = std::max(*lastStart_ + 1,
                              lastEnd_ + static_cast<std::int64_t>(std::llround(step_)));
                drift_ -= static_cast<double>(at - lastEnd_);
                step_ -= static_cast<double>(at - lastEnd_);
            }
        }
    }
    lastStart_ = at;
    lastEnd_ = at + length;
    return at;
}

} // namespace quodec
