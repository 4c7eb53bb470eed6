#include "light_probe.h"

#include "flv_head.h"
#include "flv_timeline.h"
#include "options.h"
#include "report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace quodec {

namespace {

constexpr int Flv1Codec = 2;
constexpr int Mp3Format = 2;
// Within this of the content's length the header's duration only rounds it; the full probe
// notes a header farther off, so such a file is left to it.
constexpr double HeaderSlack = 1.0;
constexpr int MaxFrameRate = 120;
constexpr std::int64_t Microseconds = 1000000;

std::string format(const char* pattern, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// The pictures' common size and their even step (milliseconds), which sets the frame rate;
// only a whole rate that the steps state exactly is sure.
bool evenPictures(const media::FlvHead& head, int& width, int& height, int& step) {
    const auto& pictures = head.pictures;
    if (head.videoCodec != Flv1Codec || pictures.size() < 2 || !pictures[0].key) {
        return false;
    }
    width = pictures[0].width;
    height = pictures[0].height;
    step = static_cast<int>(pictures[1].milliseconds - pictures[0].milliseconds);
    if (width <= 0 || height <= 0 || step <= 0 || 1000 % step != 0 || 1000 / step > MaxFrameRate) {
        return false;
    }
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        if (pictures[i].width != width || pictures[i].height != height ||
            pictures[i].milliseconds - pictures[i - 1].milliseconds != step) {
            return false;
        }
    }
    return true;
}

// MP3 sound with one rate and channel count in every frame read.
bool evenSound(const media::FlvHead& head, int& rate, int& channels) {
    const auto& sounds = head.sounds;
    if (head.audioFormat != Mp3Format || sounds.size() < 2) {
        return false;
    }
    rate = sounds[0].sampleRate;
    channels = sounds[0].channels;
    for (const media::FlvSoundHead& sound : sounds) {
        if (sound.sampleRate != rate || sound.channels != channels || rate <= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> lightProbeText(const std::string& source) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        ::access(source.c_str(), R_OK) != 0) {
        return std::nullopt;
    }
    const std::optional<media::FlvHead> head = media::readFlvHeadFile(source);
    if (!head || head->unusual || head->codecChanges ||
        media::readFlvBackPointerExcess(source) != 0) {
        return std::nullopt;
    }
    const bool video = head->videoCodec >= 0;
    const bool audio = head->audioFormat >= 0;
    int width = 0;
    int height = 0;
    int step = 0;
    int rate = 0;
    int channels = 0;
    if ((!video && !audio) || video != head->announcesVideo || audio != head->announcesAudio ||
        (video && !evenPictures(*head, width, height, step)) ||
        (audio && !evenSound(*head, rate, channels))) {
        return std::nullopt;
    }
    // The file starts at 0 with a picture that stands alone, or with sound before it.
    const std::int64_t firstPicture = video ? head->pictures[0].milliseconds : 0;
    const std::int64_t firstSound = audio ? head->sounds[0].milliseconds : 0;
    if ((video && audio ? std::min(firstPicture, firstSound) : firstPicture + firstSound) != 0) {
        return std::nullopt;
    }
    const std::optional<media::FlvTimeline> timeline = media::readFlvTimeline(source);
    if (!timeline || !timeline->headerDuration || video != timeline->video.has_value() ||
        audio != timeline->audio.has_value() ||
        (video && (timeline->firstPicture != firstPicture / 1000.0 ||
                   timeline->firstKeyPicture != firstPicture / 1000.0))) {
        return std::nullopt;
    }
    // The content runs from 0 to the end of its last picture (one frame) or sound packet.
    double end = 0.0;
    if (video) {
        end = timeline->video->last + step / 1000.0;
    }
    if (audio) {
        end = std::max(end, timeline->audio->last + timeline->audio->step);
    }
    if (!(end > 0.0) || !(*timeline->headerDuration > 0.0) ||
        std::fabs(*timeline->headerDuration - end) > HeaderSlack) {
        return std::nullopt;
    }
    const std::int64_t duration = std::llround(end * Microseconds);
    const std::int64_t bitRate = av_rescale(info.st_size * 8, Microseconds, duration);

    // Streams are numbered in the order their first tags come.
    const int videoIndex = video && (head->videoFirst || !audio) ? 0 : 1;
    const int audioIndex = video ? 1 - videoIndex : 0;
    std::string text = "Input: flv\n" + durationLine(duration, 0.0, bitRate) + "\n";
    if (video) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.5g fps", 1000.0 / step);
        text += "  Stream #0:" + std::to_string(videoIndex) + ": Video: flv1, yuv420p, " +
                format("%dx%d", width, height) + ", " + fps + "\n";
    }
    if (audio) {
        text += "  Stream #0:" + std::to_string(audioIndex) + ": Audio: mp3, " +
                std::to_string(rate) + " Hz, " + (channels == 1 ? "mono" : "stereo") + "\n";
    }
    if (video) {
        text += resolutionLine(width, height) + "\n";
    }
    return text;
}

std::optional<std::string> lightProbeAnswer(const std::vector<std::string>& arguments) {
    // The probe as the application asks for it: a tiny conversion of the source into a
    // scratch file that nobody keeps.
    if (arguments.size() != 8 || !startsWithLaunchToken(arguments) || arguments[1] != "-y" ||
        arguments[2] != "-i" || arguments[4] != "-t" || arguments[5] != "0.001" ||
        arguments[6] != "-nosync") {
        return std::nullopt;
    }
    // The full probe would fail to write its scratch file there, and say so.
    const std::string& scratch = arguments[7];
    const std::string::size_type slash = scratch.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : scratch.substr(0, slash + 1);
    struct stat info {};
    if (scratch.empty() || scratch.back() == '/' || ::access(folder.c_str(), W_OK | X_OK) != 0 ||
        (::stat(scratch.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        return std::nullopt;
    }
    std::optional<std::string> text = lightProbeText(arguments[3]);
    if (text) {
        *text += "note: read from the input's tags; no scratch file was written\n";
    }
    return text;
}

} // namespace quodec
