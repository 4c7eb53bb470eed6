#include "frame_times.h"

namespace quodec {

FrameTimes::FrameTimes(std::int64_t aheadLimit, std::int64_t backLimit, bool video)
    : aheadLimit_(aheadLimit)
    , backLimit_(backLimit)
    , video_(video) {}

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
    std::int64_t at = pts;
    if (lastStart_) {
        const bool back = video_ ? at <= *lastStart_ : at < lastEnd_ - backLimit_;
        if (back) {
            // Everything after follows on from here.
            const std::int64_t wanted = video_ ? *lastStart_ + length : lastEnd_;
            offset_ += wanted - at;
            at = wanted;
            ++corrections_;
        }
    }
    lastStart_ = at;
    lastEnd_ = at + length;
    return at;
}

} // namespace quodec
