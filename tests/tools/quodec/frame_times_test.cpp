// The repair of frame times on its own, in milliseconds: frames 40 ms long (video at 25 fps)
// or 26 ms (an MP3 frame), held back at 100 ms ahead, sound moved at two frames and 10 ms back.

#include "frame_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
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
        {"sound with rounded times is laid end to end",
         false,
         26,
         {0, 26, 52, 79, 105},
         {0, 26, 52, 78, 104},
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
        {"all sound times zero", false, 26, {0, 0, 0, 0, 0}, {0, 26, 52, 78, 104}, true},
        {"a held last frame still comes out", true, 40, {0, 40, 900}, {0, 40, 900}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimes times(100, 10, c.video);
        EXPECT_EQ(placed(times, c.in, c.length), c.out);
        EXPECT_EQ(times.corrections() > 0, c.corrected);
    }
}

// Sound in samples at 44.1 kHz, MP3 frames of 1152 samples, stamped in whole milliseconds as
// FLV files hold them: jittered, on a 29.97 fps picture clock, or with frames lost. Where the
// frames are laid never strays more than 40 ms from where the source's clock puts them.
TEST(QuodecFrameTimes, SoundKeepsToTheSourceClockWhateverItsStampsDo) {
    constexpr std::int64_t Rate = 44100;
    constexpr std::int64_t Frame = 1152;
    constexpr int Frames = 3000; // 78 s
    const auto samples = [](double ms) { return static_cast<std::int64_t>(ms * Rate / 1000.0); };
    struct Case {
        const char* name;
        std::function<double(int, double)> stamp; // of frame n at true time t (ms)
        int lostEvery;                            // frames dropped from the source: 0 none
    };
    const double picture = 1000.0 * 1001 / 30000;
    const Case cases[] = {
        {"jitter of 6 ms", [](int n, double t) { return std::round(t + (n * 7919 % 13) - 6); }, 0},
        {"jitter of 9 ms", [](int n, double t) { return std::round(t + (n * 7919 % 19) - 9); }, 0},
        {"stamped on the picture clock",
         [picture](int, double t) { return std::round(std::floor(t / picture) * picture); }, 0},
        {"every 40th frame lost", [](int, double t) { return std::round(t); }, 40},
        {"every 20th frame lost", [](int, double t) { return std::round(t); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimes times(samples(100), samples(10), false, samples(20));
        std::int64_t worst = 0;
        for (int n = 0; n < Frames; ++n) {
            if (c.lostEvery > 0 && n % c.lostEvery == c.lostEvery - 1) {
                continue;
            }
            const double truth = n * Frame * 1000.0 / Rate;
            for (const auto& item : times.add(samples(c.stamp(n, truth)), Frame)) {
                EXPECT_FALSE(item.held); // nothing here is far enough ahead to wait
                worst = std::max(worst, std::abs(item.pts - n * Frame));
            }
        }
        EXPECT_LE(worst, samples(40));
        EXPECT_EQ(times.corrections(), 0);
    }
}
