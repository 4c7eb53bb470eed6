/*
 * Works out picture geometry in whole pixels. planPicture() takes the crop from the source, picks
 * the scaled size, evens the sides and bars if asked, adds the bars, checks the frame limit and
 * last derives the sample aspect. The order matters, because each step uses the sizes left by the
 * one before. fitWithin() and croppedSize() are separate calculations that planPicture() does not
 * call.
 */
#include "picture_plan.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace quodec {

namespace {

constexpr int MaxFrameSide = 16384;

// Keeps the total even by giving or taking one pixel of the picture itself.
int evenedPictureSide(int picture, int bars) {
    // With no bars, 101 becomes 100. Sides of 1 or 2 grow instead, so a picture never shrinks
    // below 2: 1 with no bars becomes 2, and 2 with one bar line becomes 3.
    if ((picture + bars) % 2 == 0) {
        return picture;
    }
    return picture > 2 ? picture - 1 : picture + 1;
}

// Sample aspect that shows a picture of width x height at the display aspect given.
Rational sampleAspectFor(const Rational& aspect, int width, int height) {
    // Display aspect is sample aspect times width over height, solved here for the sample aspect.
    // 16:9 at 720x576 gives 9216:6480, which reduces to 64:45.
    std::int64_t num = static_cast<std::int64_t>(aspect.num) * height;
    std::int64_t den = static_cast<std::int64_t>(aspect.den) * width;
    const std::int64_t divisor = std::gcd(num, den);
    num /= divisor;
    den /= divisor;
    // Containers hold 16-bit ratios; a close approximation is enough to display.
    while (num > 65535 || den > 65535) {
        // Rounding up keeps a side of 1 at 1, so neither becomes zero.
        num = (num + 1) / 2;
        den = (den + 1) / 2;
    }
    // Halving can bring back a common factor: 65540:3 becomes 32770:2, then 16385:1.
    const std::int64_t reduced = std::gcd(num, den);
    return Rational{static_cast<int>(num / reduced), static_cast<int>(den / reduced)};
}

} // namespace

std::optional<PicturePlan> planPicture(const PictureRequest& request, std::string& error) {
    PicturePlan plan;
    plan.sourceWidth = request.source.width;
    plan.sourceHeight = request.source.height;
    const Edges& crop = request.crop;
    plan.cropX = crop.left;
    plan.cropY = crop.top;
    plan.cropWidth = request.source.width - crop.left - crop.right;
    plan.cropHeight = request.source.height - crop.top - crop.bottom;
    if (plan.cropWidth < 1 || plan.cropHeight < 1) {
        error = "Unable to crop: the crop (" + std::to_string(crop.top) + " top, " +
                std::to_string(crop.bottom) + " bottom, " + std::to_string(crop.left) + " left, " +
                std::to_string(crop.right) + " right) leaves no picture of the " +
                std::to_string(request.source.width) + "x" + std::to_string(request.source.height) +
                " source";
        return std::nullopt;
    }
    plan.scaledWidth = request.size ? request.size->width : plan.cropWidth;
    plan.scaledHeight = request.size ? request.size->height : plan.cropHeight;

    int padLeft = request.pad.left;
    int padRight = request.pad.right;
    int padTop = request.pad.top;
    int padBottom = request.pad.bottom;
    if (request.evenFrame) {
        // Only the sum of the two bars matters for an even frame, so they are passed together.
        plan.scaledWidth = evenedPictureSide(plan.scaledWidth, padLeft + padRight);
        plan.scaledHeight = evenedPictureSide(plan.scaledHeight, padTop + padBottom);
        // Chroma planes start on even rows and columns: an odd first bar gives one line to
        // the opposite bar.
        if (padLeft % 2 != 0) {
            // Bars of 3 and 4 become 2 and 5. The sum stays 7, so the frame side evened above
            // stays even.
            --padLeft;
            ++padRight;
        }
        if (padTop % 2 != 0) {
            --padTop;
            ++padBottom;
        }
    }
    plan.frameWidth = plan.scaledWidth + padLeft + padRight;
    plan.frameHeight = plan.scaledHeight + padTop + padBottom;
    plan.padLeft = padLeft;
    plan.padTop = padTop;
    if (plan.frameWidth > MaxFrameSide || plan.frameHeight > MaxFrameSide) {
        error = "Unable to make an output frame of " + std::to_string(plan.frameWidth) + "x" +
                std::to_string(plan.frameHeight) + " pixels: too large";
        return std::nullopt;
    }
    if (request.aspect) {
        // Uses the scaled size after evening and without the bars, since the requested aspect is
        // that of the picture alone.
        plan.sampleAspect = sampleAspectFor(*request.aspect, plan.scaledWidth, plan.scaledHeight);
    }
    return plan;
}

std::optional<FrameSize> fitWithin(FrameSize picture, FrameSize box) {
    // Besides pictures that fit, this turns away empty ones, whose sides would be divisors below.
    if (picture.width <= 0 || picture.height <= 0 ||
        (picture.width <= box.width && picture.height <= box.height)) {
        return std::nullopt;
    }
    // The side that is over by more decides; the other follows, rounded to an even number.
    const bool byWidth = static_cast<long long>(picture.width) * box.height >=
                         static_cast<long long>(picture.height) * box.width;
    // Rounds down to an even number, but not below 2, so a very thin picture keeps some width or
    // height.
    const auto even = [](long long value) {
        return static_cast<int>(std::max(2LL, value / 2 * 2));
    };
    if (byWidth) {
        // Adding half the divisor rounds to the nearest whole number. 1920x800 in a 1280x720 box
        // gives 533, then 532 after evening.
        const long long height =
            (static_cast<long long>(picture.height) * box.width * 2 + picture.width) /
            (2LL * picture.width);
        return FrameSize{even(box.width), even(height)};
    }
    // The same with the sides swapped: 1080x1920 in a 1280x720 box gives 405, evened to 404.
    const long long width =
        (static_cast<long long>(picture.width) * box.height * 2 + picture.height) /
        (2LL * picture.height);
    return FrameSize{even(width), even(box.height)};
}

// Reports no error when the crop takes everything: 100 wide less 60 and 60 gives 1, where
// planPicture() would fail.
FrameSize croppedSize(FrameSize source, const Edges& crop) {
    return FrameSize{std::max(1, source.width - crop.left - crop.right),
                     std::max(1, source.height - crop.top - crop.bottom)};
}

} // namespace quodec
