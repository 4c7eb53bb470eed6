// The FLV tag readers run on every source before FFmpeg opens it, so any byte string must give
// an answer (or none) without a fault, and the answer must hold together. The cue points are
// read from the same bytes.

#include "flv_cue_points.h"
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
    const auto cues = media::readFlvCuePoints(file.path());
    FUZZ_CHECK(cues.size() <= media::MaxFlvCuePoints);
    for (const auto& cue : cues) {
        // A cue's time is its own non-negative number, or its tag's 32-bit millisecond stamp.
        FUZZ_CHECK(std::isfinite(cue.seconds) && cue.seconds >= 0.0);
    }
    media::FlvCuePoint single;
    if (media::parseFlvCuePoint(data, size, 1.0, single)) {
        FUZZ_CHECK(std::isfinite(single.seconds) && single.seconds >= 0.0);
    }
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
