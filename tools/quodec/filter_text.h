#pragma once

// The filter chains, written as libavfilter graph descriptions. Building the text is kept
// apart from running it so the chains can be checked without media.

#include "option_values.h"
#include "picture_plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quodec {

struct VideoChain {
    double shiftSeconds = 0.0;  // input time that becomes output time 0
    Rational frameRate{25, 1};  // constant output rate
    std::int64_t maxFrames = 0; // 0: no limit
    PicturePlan picture;
    std::string pixelFormat = "yuv420p";
};

// Shift, constant rate from time 0, frame limit, crop, scale, pad, pixel aspect, format.
std::string videoChainText(const VideoChain& chain);

struct AudioChain {
    double shiftSeconds = 0.0;
    std::optional<double> durationSeconds;
    double volume = 1.0;
    int sampleRate = 44100;
    std::string sampleFormat = "fltp";
    std::string channelLayout = "stereo";
    // Rounded to the 16 bits the players play before the encoder's own format: the AAC
    // encoder's fast search takes several times longer on a clean tone kept in floating point
    // (it refines bands far below anything audible), and no more on 16-bit sound.
    bool sixteenBits = false;
};

// Shift, sample-exact trim, volume, resampling to the encoder's format.
std::string audioChainText(const AudioChain& chain);

// A rate above `limit` frames per second brought down to at most `limit`: divided by the
// smallest whole number that does it when the result stays smooth (60 gives 30, 50 gives 25),
// otherwise the limit itself.
Rational limitFrameRate(const Rational& rate, int limit);

// Number of frames a range of the given length holds at the rate (at least one).
std::int64_t framesForDuration(double seconds, const Rational& rate);

} // namespace quodec
