#include "filter_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quodec {

namespace {

std::string decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

void append(std::string& filters, const std::string& filter) {
    if (!filters.empty()) {
        filters += ',';
    }
    filters += filter;
}

// Rounding of the sound's times to the stream's time base stays below this.
constexpr double HardCompensationSeconds = 0.02;

} // namespace

Rational limitFrameRate(const Rational& rate, int limit) {
    if (rate.value() <= limit) {
        return rate;
    }
    const int divisor = static_cast<int>(std::ceil(rate.value() / limit - 1e-9));
    const Rational divided{rate.num, rate.den * divisor};
    // Below about 20 frames per second motion turns jerky; then the limit is the better rate.
    if (divided.value() >= 20.0) {
        return divided;
    }
    return Rational{limit, 1};
}

std::int64_t framesForDuration(double seconds, const Rational& rate) {
    const double frames = seconds * rate.num / rate.den;
    return std::max<std::int64_t>(1, std::llround(frames));
}

std::string videoChainText(const VideoChain& chain) {
    std::string filters;
    if (chain.shiftSeconds != 0.0) {
        append(filters, "setpts=PTS-" + decimal(chain.shiftSeconds) + "/TB");
    }
    // A constant rate that starts at time 0: earlier frames (left from seeking to a key
    // frame) are dropped, a late first frame is repeated from 0.
    append(filters, "fps=fps=" + number(chain.frameRate.num) + "/" + number(chain.frameRate.den) +
                        ":start_time=0");
    if (chain.maxFrames > 0) {
        append(filters, "trim=end_frame=" + number(chain.maxFrames));
    }
    const PicturePlan& p = chain.picture;
    if (p.cropped()) {
        append(filters, "crop=w=" + number(p.cropWidth) + ":h=" + number(p.cropHeight) +
                            ":x=" + number(p.cropX) + ":y=" + number(p.cropY));
    }
    append(filters,
           "scale=w=" + number(p.scaledWidth) + ":h=" + number(p.scaledHeight) + ":flags=bicubic");
    if (p.padded()) {
        append(filters, "pad=w=" + number(p.frameWidth) + ":h=" + number(p.frameHeight) +
                            ":x=" + number(p.padLeft) + ":y=" + number(p.padTop) + ":color=black");
    }
    append(filters, "setsar=sar=" + number(p.sampleAspect.num) + "/" + number(p.sampleAspect.den));
    append(filters, "format=pix_fmts=" + chain.pixelFormat);
    return filters;
}

std::string audioChainText(const AudioChain& chain) {
    std::string filters;
    if (chain.shiftSeconds != 0.0) {
        append(filters, "asetpts=PTS-" + decimal(chain.shiftSeconds) + "/TB");
    }
    if (chain.shiftSeconds != 0.0 || chain.durationSeconds) {
        std::string trim = "atrim=start=0";
        if (chain.durationSeconds) {
            trim += ":end=" + decimal(*chain.durationSeconds);
        }
        append(filters, trim);
    }
    if (chain.volume != 1.0) {
        append(filters, "volume=volume=" + decimal(chain.volume));
    }
    // The sound's times have been put right (see FrameTimes): gaps they leave are filled with
    // silence, from output time 0 on, and overlaps cut, so that a player that plays the
    // samples one after the other stays on the source's clock.
    append(filters, "aresample=" + number(chain.sampleRate) + ":async=1:min_hard_comp=" +
                        decimal(HardCompensationSeconds) + ":first_pts=0");
    if (chain.sixteenBits) {
        append(filters, "aformat=sample_fmts=s16");
    }
    append(filters, "aformat=sample_fmts=" + chain.sampleFormat + ":sample_rates=" +
                        number(chain.sampleRate) + ":channel_layouts=" + chain.channelLayout);
    return filters;
}

} // namespace quodec
