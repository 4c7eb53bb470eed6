#pragma once

// Makes one stream's frame times increase before its filters and encoder, as damaged or
// badly written files need: a time that goes back (a jump back, all times zero) moves the
// rest of the stream forward to follow on; a time far ahead is held until the next frame
// shows whether it was a real gap (kept) or one wrong time (placed where it belongs).
// Times only: the caller keeps the frames.

#include <cstdint>
#include <optional>
#include <vector>

namespace quodec {

class FrameTimes final {
public:
    // `aheadLimit`: a time this far past the previous frame's end is held for a look at the
    // next. `backLimit`: a time this far before it (audio), or not after the previous start
    // (video, whose frame lengths are only a guess), is moved.
    FrameTimes(std::int64_t aheadLimit, std::int64_t backLimit, bool video);

    struct Placed {
        bool held = false; // the frame held back before, rather than the one just given
        std::int64_t pts = 0;
    };

    // A frame at `pts` lasting `length`. Returns the frames that may go on now, in order:
    // the held one first, if any, then this one unless it is held in turn.
    std::vector<Placed> add(std::int64_t pts, std::int64_t length);
    // At the end of the stream: the held frame, if any.
    std::optional<Placed> finish();

    bool holding() const { return held_.has_value(); }
    // Frames whose time was changed.
    int corrections() const { return corrections_; }

private:
    // Places a frame that is not held; returns its time.
    std::int64_t place(std::int64_t pts, std::int64_t length);

    struct Frame {
        std::int64_t pts;
        std::int64_t length;
    };

    const std::int64_t aheadLimit_;
    const std::int64_t backLimit_;
    const bool video_;
    std::int64_t offset_ = 0;
    std::optional<std::int64_t> lastStart_;
    std::int64_t lastEnd_ = 0;
    std::optional<Frame> held_; // its time with the offset of when it came
    int corrections_ = 0;
};

} // namespace quodec
