// The repair of frame times on its own, in milliseconds: frames 40 ms long (video at 25 fps)
// or 26 ms (an MP3 frame), held back at 100 ms ahead, sound moved at 10 ms back.

#include "frame_times.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quodec;

namespace {

// Feeds the times in and returns the times that come out, in their order.
std::vector<std::int64_t> placed(FrameTimes& times, const std::vector<std::int64_t>& in,
                                 std::int64_t length) {
    std::vector<std::int64_t> out;
    for (const std::int64_t pts : in) {
        for (const auto& item : times.add(pts, length)) {
            out.push_back(item.pts);
        }
    }
    if (const auto last = times.finish()) {
        out.push_back(last->pts);
    }
    return out;
}

} // namespace

TEST(QuodecFrameTimes, RepairsTimesOutOfOrder) {
    struct Case {
        const char* name;
        bool video;
        std::int64_t length;
        std::vector<std::int64_t> in;
        std::vector<std::int64_t> out;
        bool corrected;
    };
    const Case cases[] = {
        {"good video", true, 40, {0, 40, 80, 120}, {0, 40, 80, 120}, false},
        {"good sound with rounded times",
         false,
         26,
         {0, 26, 52, 79, 105},
         {0, 26, 52, 79, 105},
         false},
        {"one sound frame 500 ms ahead",
         false,
         26,
         {0, 26, 552, 78, 104},
         {0, 26, 52, 78, 104},
         true},
        {"one picture 500 ms ahead", true, 40, {0, 40, 580, 120}, {0, 40, 80, 120}, true},
        {"a real gap is kept", true, 40, {0, 40, 1000, 1040}, {0, 40, 1000, 1040}, false},
        {"times jump back", true, 40, {0, 40, 80, 0, 40}, {0, 40, 80, 120, 160}, true},
        {"sound times jump back", false, 26, {0, 26, 52, 0, 26}, {0, 26, 52, 78, 104}, true},
        {"all video times zero", true, 40, {0, 0, 0, 0}, {0, 40, 80, 120}, true},
        {"all sound times zero", false, 26, {0, 0, 0}, {0, 26, 52}, true},
        {"a held last frame still comes out", true, 40, {0, 40, 900}, {0, 40, 900}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimes times(100, 10, c.video);
        EXPECT_EQ(placed(times, c.in, c.length), c.out);
        EXPECT_EQ(times.corrections() > 0, c.corrected);
    }
}
