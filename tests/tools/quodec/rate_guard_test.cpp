#include "rate_guard.h"

#include <gtest/gtest.h>

#include <functional>

using quodec::RateGuard;

namespace {

constexpr std::int64_t Limit = 2500000;
constexpr std::int64_t StartBits = 1835008 / 4;
constexpr double Fps = 30.0;

struct GuardedRun {
    std::int64_t leftOut = 0;
    double average = 0.0; // bits per second
};

// Feeds `seconds` of pictures whose cost `bitsAt(n)` the encoder would spend on picture n.
GuardedRun feed(double seconds, const std::function<std::int64_t(int)>& bitsAt) {
    RateGuard guard(Limit, StartBits);
    GuardedRun run;
    double spent = 0.0;
    for (int n = 0; n < static_cast<int>(seconds * Fps); ++n) {
        const double end = (n + 1) / Fps;
        if (!guard.leaveOut(end)) {
            guard.spent(bitsAt(n));
            spent += static_cast<double>(bitsAt(n));
        }
    }
    run.average = spent / seconds;
    run.leftOut = guard.leftOut();
    return run;
}

const std::int64_t PerPicture = static_cast<std::int64_t>(Limit / Fps);

} // namespace

// A stream its encoder keeps within the rate is never touched: a large first key picture and
// a burst its rate control allows included.
TEST(RateGuard, LeavesAStreamTheEncoderHoldsAlone) {
    const std::function<std::int64_t(int)> streams[] = {
        [](int n) { return n == 0 ? PerPicture * 5 : PerPicture * 9 / 10; },
        [](int n) { return n < 10 ? PerPicture * 3 / 2 : PerPicture * 9 / 10; },
    };
    for (const auto& stream : streams) {
        EXPECT_EQ(feed(20, stream).leftOut, 0);
    }
}

// Noise the encoder cannot shrink: a stream of two seconds or more stays under the limit, with
// a picture of its own now and then.
TEST(RateGuard, HoldsNoiseUnderTheLimitAtEveryLength) {
    for (const std::int64_t cost : {PerPicture * 3, PerPicture * 20}) {
        for (const double seconds : {2.0, 5.0, 30.0}) {
            SCOPED_TRACE(testing::Message() << cost << " bits, " << seconds << " s");
            const GuardedRun run = feed(seconds, [cost](int) { return cost; });
            EXPECT_GT(run.leftOut, 0);
            EXPECT_LT(run.leftOut, static_cast<std::int64_t>(seconds * Fps) - 1);
            EXPECT_LE(run.average, static_cast<double>(Limit));
        }
    }
}
