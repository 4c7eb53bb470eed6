// The FLV tag reader runs on every source before FFmpeg opens it, so any byte string must give
// an answer (or none) without a fault, and the answer must hold together.

#include "flv_timeline.h"
#include "fuzz_support.h"

#include <cmath>

namespace {

// A time read from a tag: a 32-bit millisecond stamp moved by a signed 24-bit composition
// offset, so from -2^23 ms to 2^32 + 2^23 ms.
bool plausibleTime(double seconds) {
    return std::isfinite(seconds) && seconds >= -8388.608 && seconds <= 4303355.902;
}

void checkTail(const std::optional<media::StreamTail>& tail) {
    if (!tail) {
        return;
    }
    FUZZ_CHECK(plausibleTime(tail->last));
    // The step is the usual length of one packet: never negative, never a pause.
    FUZZ_CHECK(tail->step >= 0.0 && tail->step <= 1.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const std::optional<media::FlvTimeline> timeline = media::readFlvTimeline(file.path());
    if (!timeline) {
        return 0;
    }
    FUZZ_CHECK(size >= 13);
    if (timeline->firstKeyPicture) {
        // A key picture is a picture: the first picture is known, and none comes after it.
        FUZZ_CHECK(timeline->firstPicture);
        FUZZ_CHECK(plausibleTime(*timeline->firstKeyPicture));
        FUZZ_CHECK(*timeline->firstPicture <= *timeline->firstKeyPicture);
    }
    if (timeline->firstPicture) {
        FUZZ_CHECK(plausibleTime(*timeline->firstPicture));
    }
    checkTail(timeline->video);
    checkTail(timeline->audio);
    return 0;
}
