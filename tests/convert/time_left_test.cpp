#include "convert/time_left.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLeft, NeedsTheFigureToMoveOverHalfASecond) {
    TimeLeftEstimate estimate;
    EXPECT_EQ(estimate.secondsLeft(100), std::nullopt);
    estimate.addSample(1000, 0);
    estimate.addSample(1300, 3);
    EXPECT_EQ(estimate.secondsLeft(100), std::nullopt); // too short a span
    estimate.addSample(3000, 3);
    estimate.restart();
    estimate.addSample(0, 5);
    estimate.addSample(2000, 5);
    EXPECT_EQ(estimate.secondsLeft(100), std::nullopt); // the figure stands still
}

TEST(TimeLeft, FromTheRateOfTheFigure) {
    TimeLeftEstimate estimate;
    estimate.addSample(500, 0);
    estimate.addSample(1500, 10); // ten media seconds per wall second
    EXPECT_EQ(estimate.secondsLeft(100), 9);
    estimate.addSample(2500, 30); // the average since the first sample: 15 per second
    EXPECT_EQ(estimate.secondsLeft(100), 5);
    estimate.addSample(3500, 120); // past the end
    EXPECT_EQ(estimate.secondsLeft(100), 0);
}

TEST(TimeLeft, Caption) {
    EXPECT_EQ(TimeLeftEstimate::caption(42, 37), QStringLiteral("42%  -  0:37 left"));
    EXPECT_EQ(TimeLeftEstimate::caption(5, 3723), QStringLiteral("5%  -  1:02:03 left"));
    EXPECT_EQ(TimeLeftEstimate::caption(99, 600), QStringLiteral("99%  -  10:00 left"));
    EXPECT_EQ(TimeLeftEstimate::caption(42, std::nullopt), QStringLiteral("42%"));
}

} // namespace
