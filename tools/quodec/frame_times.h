#pragma once

// Makes one stream's frame times increase before its filters and encoder, as damaged or
// badly written files need: a time that goes back (a jump back, all times zero) moves the
// rest of the stream forward to follow on; a time far ahead is held until the next frame
// shows whether it was a real gap (kept) or one wrong time (placed where it belongs). Sound
// whose stamps jitter (media servers, stream recorders, sound stamped on the picture's clock)
// keeps to its stamps on average without taking on their jitter. Times only: the caller
// keeps the frames.

#include <cstdint>
#include <optional>
#include <vector>

namespace quodec {

class FrameTimes final {
public:
    // `aheadLimit`: a time this far past the previous frame's end is held for a look at the
    // next. Video: a time not after the previous start is moved. Sound: a time more than two
    // frames' length plus `backLimit` before the previous end is moved; times closer than
    // that are jitter, smoothed by laying the frames end to end, and when the stamps drift
    // away from the frames laid so by more than `driftLimit` on average, the frames follow
    // the stamps again (0: never).
    FrameTimes(std::int64_t aheadLimit, std::int64_t backLimit, bool video,
               std::int64_t driftLimit = 0);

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
    std::int64_t placeSound(std::int64_t pts, std::int64_t length);

    struct Frame {
        std::int64_t pts;
        std::int64_t length;
    };

    const std::int64_t aheadLimit_;
    const std::int64_t backLimit_;
    const bool video_;
    const std::int64_t driftLimit_;
    // Sound: running means of the stamps' distance from the frames laid, slow and quick.
    double drift_ = 0.0;
    double step_ = 0.0;
    std::int64_t offset_ = 0;
    std::optional<std::int64_t> lastStart_;
    std::int64_t lastEnd_ = 0;
    std::optional<Frame> held_; // its time with the offset of when it came
    int corrections_ = 0;
};

} // namespace quodec
