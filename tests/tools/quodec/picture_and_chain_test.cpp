/*
 * Checks the arithmetic that turns a job's settings into a picture plan, filter texts and codec
 * limits, without running a codec or opening a file. A request goes through planPicture(), whose
 * plan is compared directly or handed to a video chain and compared as the exact filter text.
 * Audio chains, frame counts, rate limits, codec levels and rate control are checked on plain
 * values. The tests share no state, and most are tables with one row per case.
 */
#include "codec_levels.h"
#include "filter_text.h"
#include "picture_plan.h"

#include <gtest/gtest.h>

using namespace quodec;

namespace {

// Returns a default plan when planning fails, so the caller's comparisons go on and report instead
// of reading an empty optional.
PicturePlan plan(const PictureRequest& request) {
    std::string error;
    const auto result = planPicture(request, error);
    EXPECT_TRUE(result.has_value()) << error;
    return result.value_or(PicturePlan{});
}

} // namespace

TEST(QuodecPicturePlan, ZoomModeSizes) {
    // Edges are given as top, bottom, left, right. The frame is the scaled size plus the bars: 182
    // + 30 + 30 = 242 rows in the first case, and 428 + 26 + 26 = 480 columns in the last. Odd
    // bars of 27 and 27 still add up to 54, but the picture starts at row 26, an even offset.
    struct Case {
        FrameSize source;
        FrameSize size;
        Edges pad;
        Edges crop;
        int frameWidth, frameHeight, padLeft, padTop;
    };
    const Case cases[] = {
        // Keep Original, 480x272 into 320x240: 182 rows of picture between two 30-row bars.
        {{480, 272}, {320, 182}, {30, 30, 0, 0}, {8, 0, 0, 0}, 320, 242, 0, 30},
        // Full Screen.
        {{480, 272}, {320, 240}, {}, {}, 320, 240, 0, 0},
        // Keep Original with side bars.
        {{300, 300}, {240, 240}, {0, 0, 40, 40}, {}, 320, 240, 40, 0},
        // 16:9 with odd bars: the first bar gives a row to the second.
        {{640, 360}, {330, 186}, {27, 27, 0, 0}, {}, 330, 240, 0, 26},
        // 4:3 with side bars.
        {{640, 360}, {428, 320}, {0, 0, 26, 26}, {}, 480, 320, 26, 0},
    };
    for (const auto& c : cases) {
        PictureRequest request;
        request.source = c.source;
        request.size = c.size;
        request.pad = c.pad;
        request.crop = c.crop;
        const PicturePlan p = plan(request);
        EXPECT_EQ(p.frameWidth, c.frameWidth);
        EXPECT_EQ(p.frameHeight, c.frameHeight);
        EXPECT_EQ(p.padLeft, c.padLeft);
        EXPECT_EQ(p.padTop, c.padTop);
        // The size asked for is that of the picture alone. Neither the bars nor the crop may
        // change it.
        EXPECT_EQ(p.scaledWidth, c.size.width);
        EXPECT_EQ(p.scaledHeight, c.size.height);
    }
}

TEST(QuodecPicturePlan, CropThenKeepSize) {
    PictureRequest request;
    request.source = {400, 300};
    // Top 8, bottom 4, left 10, right 6: the width is 400 - 10 - 6 = 384 and the height 300 - 8 -
    // 4 = 288. With no size asked for, the cropped picture keeps its own.
    request.crop = {8, 4, 10, 6};
    const PicturePlan p = plan(request);
    EXPECT_EQ(p.cropX, 10);
    EXPECT_EQ(p.cropY, 8);
    EXPECT_EQ(p.cropWidth, 384);
    EXPECT_EQ(p.cropHeight, 288);
    EXPECT_EQ(p.frameWidth, 384);
    EXPECT_EQ(p.frameHeight, 288);
    EXPECT_TRUE(p.cropped());
    EXPECT_FALSE(p.padded());
}

TEST(QuodecPicturePlan, OddSizesBecomeEvenForChroma) {
    PictureRequest request;
    // Both sides go down by one, not up, so no pixel has to be invented.
    request.source = {321, 241};
    PicturePlan p = plan(request);
    EXPECT_EQ(p.frameWidth, 320);
    EXPECT_EQ(p.frameHeight, 240);
    request.evenFrame = false; // a bitmap keeps every pixel
    p = plan(request);
    EXPECT_EQ(p.frameWidth, 321);
    EXPECT_EQ(p.frameHeight, 241);
}

TEST(QuodecPicturePlan, AspectGivesThePictureItsShape) {
    PictureRequest request;
    request.source = {480, 272};
    request.size = FrameSize{320, 182};
    request.pad = {30, 30, 0, 0};
    // The shape asked for is that of the picture without its bars. 320:182 shown on 320x182 pixels
    // gives square ones, although the frame is 242 rows high.
    request.aspect = Rational{320, 182};
    EXPECT_EQ(plan(request).sampleAspect, (Rational{1, 1}));
    // 16:9 on 320x240 pixels: 16/9 divided by 4/3 is 4/3, so each pixel is shown wider than it is
    // high.
    request.aspect = Rational{16, 9};
    request.size = FrameSize{320, 240};
    request.pad = {};
    EXPECT_EQ(plan(request).sampleAspect, (Rational{4, 3}));
}

// -fit: scaled down into the box, proportions kept and sides even; never scaled up.
TEST(QuodecPicturePlan, FitWithinABoxOnlyScalesDown) {
    const struct {
        FrameSize picture;
        std::optional<FrameSize> fitted;
    } cases[] = {
        {{1920, 1080}, FrameSize{1280, 720}}, {{1440, 1080}, FrameSize{960, 720}},
        {{720, 1280}, FrameSize{404, 720}},   {{1281, 721}, FrameSize{1278, 720}},
        {{2000, 600}, FrameSize{1280, 384}},  {{1280, 720}, std::nullopt},
        {{640, 360}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The tighter side sets the scale. 720x1280 is scaled by 720/1280, which gives a width of
        // 405, lowered to the even 404. 1281x721 comes to about 1279.2 by 720 and becomes
        // 1278x720. No value means that the picture already fits, as 1280x720 does exactly.
        const auto fitted = fitWithin(c.picture, FrameSize{1280, 720});
        // Fatal, because the comparison below reads both optionals once the first has a value.
        ASSERT_EQ(fitted.has_value(), c.fitted.has_value()) << c.picture.width;
        if (fitted) {
            EXPECT_EQ(*fitted, *c.fitted) << c.picture.width << "x" << c.picture.height;
        }
    }
    EXPECT_EQ(croppedSize({640, 480}, Edges{8, 8, 0, 0}), (FrameSize{640, 464}));
}

TEST(QuodecPicturePlan, CropThatLeavesNothingIsRefused) {
    PictureRequest request;
    request.source = {320, 240};
    // 120 rows from the top and 120 from the bottom use up all 240.
    request.crop = {120, 120, 0, 0};
    std::string error;
    EXPECT_FALSE(planPicture(request, error).has_value());
    // rfind() with position 0 looks only at the start, so this asks whether the message begins
    // with "Unable".
    EXPECT_EQ(error.rfind("Unable", 0), 0u) << error;
}

TEST(QuodecFilterChains, VideoChainOfATrimmedLetterboxedJob) {
    PictureRequest request;
    request.source = {480, 272};
    request.size = FrameSize{320, 182};
    request.pad = {30, 30, 0, 0};
    request.crop = {8, 0, 0, 0};
    VideoChain chain;
    chain.shiftSeconds = 10.0;
    chain.frameRate = {25, 1};
    // 30 seconds at 25 frames a second are 750 frames. The trim counts them after the fps filter,
    // so they are output frames and not those of the source.
    chain.maxFrames = framesForDuration(30.0, chain.frameRate);
    chain.picture = plan(request);
    // The order matters: the crop is in source pixels (272 - 8 = 264 rows), so it comes before the
    // scaling, and the bars come after it so that they are not scaled.
    EXPECT_EQ(videoChainText(chain),
              "setpts=PTS-10.000000/TB,fps=fps=25/1:start_time=0,trim=end_frame=750,"
              "crop=w=480:h=264:x=0:y=8,scale=w=320:h=182:flags=bicubic,"
              "pad=w=320:h=242:x=0:y=30:color=black,setsar=sar=1/1,format=pix_fmts=yuv420p");
}

TEST(QuodecFilterChains, UntouchedVideoKeepsOnlyRateAndFormat) {
    PictureRequest request;
    request.source = {320, 240};
    VideoChain chain;
    chain.picture = plan(request);
    // Shift, trim, crop and pad are left out when nothing asks for them. The scale filter stays
    // even at the source's own size.
    EXPECT_EQ(videoChainText(chain), "fps=fps=25/1:start_time=0,scale=w=320:h=240:flags=bicubic,"
                                     "setsar=sar=1/1,format=pix_fmts=yuv420p");
}

TEST(QuodecFilterChains, AudioChain) {
    AudioChain chain;
    chain.shiftSeconds = 10.0;
    chain.durationSeconds = 30.0;
    chain.volume = 1.5;
    chain.sampleRate = 22050;
    chain.channelLayout = "mono";
    // The end of 30 seconds counts from the shifted start, so this keeps seconds 10 to 40 of the
    // source.
    EXPECT_EQ(audioChainText(chain),
              "asetpts=PTS-10.000000/TB,atrim=start=0:end=30.000000,volume=volume=1.500000,"
              "aresample=22050:async=1:min_hard_comp=0.020000:first_pts=0,"
              "aformat=sample_fmts=fltp:sample_rates=22050:channel_layouts=mono");
    AudioChain plain;
    EXPECT_EQ(audioChainText(plain),
              "aresample=44100:async=1:min_hard_comp=0.020000:first_pts=0,aformat=sample_fmts="
              "fltp:sample_rates=44100:channel_layouts=stereo");
    // Sends the samples through 16 bits and back to float: the encoder's input format stays the
    // same, but the values are rounded to 16-bit steps.
    plain.sixteenBits = true;
    EXPECT_EQ(audioChainText(plain),
              "aresample=44100:async=1:min_hard_comp=0.020000:first_pts=0,aformat=sample_fmts="
              "s16,aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo");
}

TEST(QuodecFilterChains, FrameCountsAndRateLimit) {
    EXPECT_EQ(framesForDuration(30.0, {25, 1}), 750);
    // 0.001 seconds are 0.025 of a frame, yet the count never falls to 0 for these short times.
    // Longer ones are not rounded up: 200 seconds at 30000/1001 are 5994.006 frames and give 5994.
    EXPECT_EQ(framesForDuration(0.001, {25, 1}), 1);
    EXPECT_EQ(framesForDuration(0.0001, {30000, 1001}), 1);
    EXPECT_EQ(framesForDuration(200.0, {30000, 1001}), 5994);

    EXPECT_EQ(limitFrameRate({25, 1}, 30), (Rational{25, 1}));
    EXPECT_EQ(limitFrameRate({30, 1}, 30), (Rational{30, 1}));
    // A rate above the limit is divided by a whole number, which drops frames evenly: 60 and 50 by
    // 2, 120 by 4. For 31, half would be only 15.5, so the limit itself is taken.
    EXPECT_EQ(limitFrameRate({60, 1}, 30), (Rational{60, 2}));
    EXPECT_EQ(limitFrameRate({50, 1}, 30), (Rational{50, 2}));
    EXPECT_EQ(limitFrameRate({60000, 1001}, 30), (Rational{60000, 2002}));
    EXPECT_EQ(limitFrameRate({31, 1}, 30), (Rational{30, 1}));
    EXPECT_EQ(limitFrameRate({120, 1}, 30), (Rational{120, 4}));
}

TEST(QuodecCodecLevels, Mpeg4SimpleProfile) {
    struct Case {
        VideoShape shape;
        int level;
    };
    // A shape is width, height, frame rate and bit rate, and each can raise the level. 320x240 is
    // smaller than 352x288 but gets 4 instead of 3 because of its 1200000 bits a second.
    const Case cases[] = {
        {{176, 144, 15, 64000}, 1},    {{176, 144, 25, 128000}, 2},    {{352, 288, 30, 384000}, 3},
        {{320, 240, 25, 1200000}, 4},  {{640, 480, 30, 2500000}, 4},   {{720, 576, 25, 6000000}, 5},
        {{1280, 720, 30, 8000000}, 6}, {{1920, 1080, 30, 8000000}, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mpeg4SimpleLevel(c.shape), c.level)
            << c.shape.width << "x" << c.shape.height << " " << c.shape.bitRate;
    }
}

TEST(QuodecCodecLevels, H264Baseline) {
    struct Case {
        VideoShape shape;
        int idc;
    };
    // The idc is the level times ten, so 13 is level 1.3. 768000 bits a second still fit it at
    // 320x240, while 1200000 lead to 30. At 512000, the larger 400x300 picture leads there too.
    const Case cases[] = {
        {{320, 240, 25, 512000}, 13},   {{320, 242, 25, 512000}, 13},
        {{320, 240, 30, 768000}, 13},   {{320, 240, 25, 1200000}, 30},
        {{400, 300, 25, 512000}, 30},   {{640, 480, 30, 1500000}, 30},
        {{1280, 720, 30, 4000000}, 31}, {{1920, 1080, 30, 8000000}, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(h264BaselineLevel(c.shape).idc, c.idc)
            << c.shape.width << "x" << c.shape.height << " " << c.shape.bitRate;
    }
    const H264Level qvga = h264BaselineLevel({320, 240, 25, 512000});
    EXPECT_EQ(h264BufferBits(512000, qvga), 512000);
    // The buffer follows the bit rate, one second of it, until the level's ceiling of 2000000 bits
    // cuts it off.
    EXPECT_EQ(h264BufferBits(3000000, qvga), 2000000);
}

TEST(QuodecCodecLevels, Mpeg4RateControlStaysWithinThePlayersAndTheLevel) {
    struct Case {
        std::int64_t asked;
        std::int64_t playerLimit;
        int level;
        std::int64_t peak;
        std::int64_t buffer;
    };
    // The peak is the smallest of the rate asked for, the player's limit (0 for none) and what the
    // level allows: 512000 at level 3 comes down to 384000. The buffer follows the level alone, so
    // 256000 at level 4 still gets 80 * 16384 = 1310720 bits.
    const Case cases[] = {
        {2500000, 2500000, 4, 2500000, 80 * 16384}, // the iPod's own limit
        {3000000, 2500000, 4, 2500000, 80 * 16384}, // more than an iPod takes
        {3000000, 0, 4, 3000000, 80 * 16384},       // no player limit: the level's
        {512000, 2500000, 3, 384000, 40 * 16384},   // never above the level written
        {256000, 2500000, 4, 256000, 80 * 16384},
    };
    for (const auto& c : cases) {
        const RateControl control = mpeg4RateControl(c.asked, c.playerLimit, c.level);
        EXPECT_EQ(control.maxRate, c.peak) << c.asked;
        EXPECT_EQ(control.bufferBits, c.buffer) << c.asked;
        EXPECT_LE(control.bitRate, control.maxRate) << c.asked;
        // The average must stay close under the peak: for a peak of 2500000 it lies above 2250000
        // and at most at 2500000.
        EXPECT_GT(control.bitRate, control.maxRate * 9 / 10) << c.asked;
        EXPECT_LE(control.initialBits, control.bufferBits) << c.asked;
    }
}
