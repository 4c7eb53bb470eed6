/*
 * Holds the rules that say whether a picture or sound stream can go into the output untouched.
 * Each decision takes the facts of the source and the wishes of the job, tests them one by one and
 * stops at the first that fails, whose reason becomes the phrase shown to the user. The order
 * therefore matters: codec and header come first, because later tests read the header. Nothing
 * here opens a file or keeps state.
 */
#include "copy_rules.h"

#include <cmath>

namespace quodec {

namespace {

CopyVerdict encoded(const std::string& reason) {
    return CopyVerdict{false, "encoded: " + reason};
}

// Baseline < Main < High; any other profile is not within a limit of these.
int profileRank(int profile) {
    switch (profile) {
    case 66:
        return 0;
    case 77:
        return 1;
    case 100:
        return 2;
    // Ranks above High, so Extended (88) or High 10 (110) is refused under a limit of 66, 77 or
    // 100.
    default:
        return 99;
    }
}

std::string levelName(int level) {
    return std::to_string(level / 10) + "." + std::to_string(level % 10);
}

std::string kilobits(std::int64_t bitRate) {
    // Rounds to the nearest thousand, so a rate just over a limit can print as the limit itself:
    // 2500400 gives 2500 kbit/s.
    return std::to_string((bitRate + 500) / 1000) + " kbit/s";
}

std::string sizeName(const FrameSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Two rates are the same when they differ by less than a thousandth (29.97 written as 29.97003).
bool sameRate(double a, double b) {
    // The margin is relative to b, the asked rate: for 25 it is 0.025, so 25.02 matches and 25.03
    // does not.
    return std::fabs(a - b) <= b * 0.001;
}

} // namespace

std::string h264ProfileName(int profile) {
    switch (profile) {
    case 66:
        return "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 4:2:2";
    case 244:
        return "High 4:4:4";
    default:
        return "H.264 " + std::to_string(profile);
    }
}

CopyVerdict decidePictureCopy(const PictureFacts& source, const PictureJob& job) {
    if (!job.h264) {
        return encoded("another codec asked");
    }
    if (!source.h264) {
        return encoded(source.codecName.empty() ? std::string("not H.264") : source.codecName);
    }
    if (!source.sequence) {
        return encoded("unreadable sequence header");
    }
    const H264Sequence& sps = *source.sequence;
    // The form of the samples first: it says more than the profile that follows from it.
    if (sps.chromaFormat != 1) {
        return encoded(sps.chromaFormat == 3   ? "4:4:4 colour"
                       : sps.chromaFormat == 2 ? "4:2:2 colour"
                                               : "grey picture");
    }
    if (sps.bitDepth != 8) {
        return encoded(std::to_string(sps.bitDepth) + "-bit picture");
    }
    // Under a Baseline limit the profile number alone is not enough: a 66 stream must also set the
    // constraint flag, as plain Baseline may use tools that the constrained form leaves out. Under
    // a higher limit the flag is not asked for.
    if (profileRank(sps.profile) > profileRank(job.maxProfile) ||
        (job.maxProfile == 66 && sps.profile == 66 && !sps.constrained)) {
        return encoded(h264ProfileName(sps.profile) + " profile");
    }
    if (sps.level > job.maxLevel) {
        return encoded("level " + levelName(sps.level));
    }
    if (job.maxReferenceFrames > 0 && sps.referenceFrames > job.maxReferenceFrames) {
        return encoded(std::to_string(sps.referenceFrames) + " reference frames");
    }
    // The checks above saw one sequence header only; a second could change the size or profile
    // midway.
    if (source.setups > 1) {
        return encoded(std::to_string(source.setups) + " sequence headers");
    }
    if (!source.forward) {
        return encoded("time stamps out of order");
    }
    if (!source.startsOnKey) {
        return encoded("starts without a key picture");
    }
    // Not the same field as startsOnKey above: that one is about the stream's first picture, this
    // one about the picture at the trim point. Either way a decoder needs a key picture to begin
    // with.
    if (!source.startOnKey) {
        return encoded("trim not on a key picture");
    }
    if (job.reshaped) {
        return encoded("crop, bars or aspect asked");
    }
    if (job.size && !(*job.size == source.size)) {
        return encoded("size " + sizeName(source.size) + " to " + sizeName(*job.size));
    }
    if (source.size.width > job.maxSize.width || source.size.height > job.maxSize.height) {
        return encoded("size " + sizeName(source.size));
    }
    // An unknown rate is refused even when the job sets no rate of its own.
    if (!source.frameRate || source.frameRate->value() <= 0.0) {
        return encoded("frame rate not known");
    }
    const double rate = source.frameRate->value();
    if (job.frameRate && !sameRate(rate, job.frameRate->value())) {
        return encoded("frame rate");
    }
    // The same thousandth of slack as sameRate: a limit of 30 lets 30.03 through.
    if (job.maxFrameRate > 0.0 && rate > job.maxFrameRate * 1.001) {
        return encoded("frame rate");
    }
    // Under a limit, a rate that could not be measured (0 or less) is refused too, since nothing
    // shows that it fits. Without a limit it does not matter.
    if (job.maxBitRate > 0 && (source.bitRate <= 0 || source.bitRate > job.maxBitRate)) {
        return encoded("bit rate " + kilobits(source.bitRate));
    }
    return CopyVerdict{true, "copied"};
}

CopyVerdict decideSoundCopy(const SoundFacts& source, const SoundJob& job) {
    if (!job.aac) {
        return encoded("another codec asked");
    }
    if (!source.aac) {
        return encoded(source.codecName.empty() ? std::string("not AAC") : source.codecName);
    }
    if (!source.config) {
        return encoded("unreadable AAC header");
    }
    // SBR told in the header, or hidden (the decoder then gives twice the header's rate).
    if (source.config->objectType == 5 || source.config->objectType == 29 ||
        (source.sampleRate > 0 && source.sampleRate != source.config->sampleRate)) {
        // A header of 22050 Hz whose decoder gives 44100 Hz ends here even if its object type is
        // 2.
        return encoded("HE-AAC");
    }
    if (source.config->objectType != 2) {
        return encoded("AAC object type " + std::to_string(source.config->objectType));
    }
    if (source.setups > 1) {
        return encoded(std::to_string(source.setups) + " sequence headers");
    }
    if (!source.forward) {
        return encoded("time stamps out of order");
    }
    if (job.sampleRate && *job.sampleRate != source.sampleRate) {
        return encoded("sample rate " + std::to_string(source.sampleRate) + " Hz");
    }
    // With no count asked, more than two channels are taken as a wish for stereo: a source of 6
    // compares 2 with 6 and is encoded, while mono and stereo match themselves. An asked count has
    // to equal the source's.
    const int channels = job.channels.value_or(source.channels > 2 ? 2 : source.channels);
    if (channels != source.channels) {
        return encoded(std::to_string(source.channels) + " channels");
    }
    if (job.volumePercent != 100) {
        return encoded("volume " + std::to_string(job.volumePercent) + "%");
    }
    if (job.maxBitRate > 0 && (source.bitRate <= 0 || source.bitRate > job.maxBitRate)) {
        return encoded("bit rate " + kilobits(source.bitRate));
    }
    return CopyVerdict{true, "copied"};
}

// Gives, for example, "Streams: picture copied; sound encoded: MP3". A stream without a verdict is
// left out, and the semicolon appears only between two.
std::string streamsLine(const std::optional<CopyVerdict>& picture,
                        const std::optional<CopyVerdict>& sound) {
    std::string line = "Streams:";
    if (picture) {
        line += " picture " + picture->phrase;
    }
    if (sound) {
        line += std::string(picture ? ";" : "") + " sound " + sound->phrase;
    }
    return line;
}

} // namespace quodec
