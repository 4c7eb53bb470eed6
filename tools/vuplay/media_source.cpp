/*
 * Opens a local media file with FFmpeg, readies one decoder each for video and sound, and answers
 * questions about streams and timing. open() checks the path, opens the container, probes its
 * streams, then picks and opens decoders; one usable stream is enough for success. A stream index
 * and its decoder go together: when the decoder cannot be opened the index returns to -1, so the
 * stream getters give null for it. Times are converted from FFmpeg's units to seconds.
 */
#include "media_source.h"

#include "content_range.h"

#include <cerrno>
#include <sys/stat.h>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace vuplay {

namespace {

std::string openProblem(int errorCode) {
    if (errorCode == AVERROR_INVALIDDATA) {
        return "not a media file that can be played";
    }
    return errorText(errorCode);
}

// Opening anything but a regular file can block for ever (a FIFO without a writer) or read
// endless data (a device), so only regular files reach the libraries.
std::string checkFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errorText(AVERROR(errno));
    }
    // stat() succeeds on a directory, so the usual error text for one is made here.
    if (S_ISDIR(info.st_mode)) {
        return errorText(AVERROR(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    return {};
}

} // namespace

std::string errorText(int errorCode) {
    // av_strerror() writes a generic text for codes it does not know, so the result is usable for
    // any error.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

// FFmpeg calls this during blocking reads and gives up when it returns 1. The flag is atomic
// because interrupt() may be called from another thread; nothing clears it, so later reads are cut
// short too.
int MediaSource::interruptCallback(void* opaque) {
    return static_cast<MediaSource*>(opaque)->interrupted_ ? 1 : 0;
}

std::string MediaSource::open(const std::string& path) {
    if (std::string problem = checkFile(path); !problem.empty()) {
        return problem;
    }
    // The context is allocated by hand so that the interrupt callback is in place before the file
    // is opened. It keeps a pointer to this object, which must therefore outlive it.
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        return "out of memory";
    }
    context->interrupt_callback.callback = &MediaSource::interruptCallback;
    context->interrupt_callback.opaque = this;

    // The name is a path, whatever it looks like: "file:" keeps a name such as
    // "concat:a|b" from choosing a protocol, and the white list keeps a playlist or
    // container from reaching out to anything but local files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    media::addFlvReadingOptions(path, &options);
    const std::string url = "file:" + path;
    int ret = avformat_open_input(&context, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (ret < 0) {
        return openProblem(ret); // avformat_open_input frees the context on failure
    }
    // From here format_ owns the context, and the early returns below need no cleanup; the raw
    // pointer stays valid beside it.
    format_.reset(context);

    if ((ret = avformat_find_stream_info(context, nullptr)) < 0) {
        return openProblem(ret);
    }

    std::string videoProblem;
    std::string audioProblem;
    videoIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex_ >= 0) {
        videoCodec_ = openDecoder(videoIndex_, videoProblem);
        if (!videoCodec_) {
            videoIndex_ = -1;
        }
    }
    // Passing the video index makes FFmpeg prefer sound from the same programme as the picture. It
    // is -1 when no video can be decoded, which means no preference.
    audioIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (audioIndex_ >= 0) {
        audioCodec_ = openDecoder(audioIndex_, audioProblem);
        if (!audioCodec_) {
            audioIndex_ = -1;
        }
    }
    // One failed stream is tolerated silently; its problem is reported only when nothing can be
    // played, the video's before the sound's.
    if (!videoCodec_ && !audioCodec_) {
        if (!videoProblem.empty()) {
            return videoProblem;
        }
        if (!audioProblem.empty()) {
            return audioProblem;
        }
        return "no video or audio stream in the file";
    }
    // Second 0 and the length as the transcoder counts them, whatever the header says.
    const media::ContentRange range = media::settleContentRange(context, path, videoIndex_);
    if (range.firstKeyPicture != AV_NOPTS_VALUE) {
        // Both stamps count microseconds: a key picture at 1480000 with a start of 1000000 gives
        // 0.48.
        firstKeySeconds_ = static_cast<double>(range.firstKeyPicture - range.start) / AV_TIME_BASE;
    }
    return {};
}

// Returns null and fills `problem` on failure; the partly set up codec context is then freed by
// its smart pointer.
av::CodecContextPtr MediaSource::openDecoder(int streamIndex, std::string& problem) const {
    const AVStream* stream = format_->streams[streamIndex];
    const char* kind = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        problem = std::string("unsupported ") + kind + " codec " +
                  avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    av::CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec) {
        problem = "out of memory";
        return nullptr;
    }
    int ret = avcodec_parameters_to_context(codec.get(), stream->codecpar);
    if (ret >= 0) {
        // Set before the decoder opens, so that it can interpret packet time stamps in the
        // stream's own unit.
        codec->pkt_timebase = stream->time_base;
        ret = avcodec_open2(codec.get(), decoder, nullptr);
    }
    if (ret < 0) {
        problem = std::string("cannot decode the ") + kind + " stream (" + errorText(ret) + ")";
        return nullptr;
    }
    return codec;
}

AVStream* MediaSource::videoStream() const {
    return videoIndex_ >= 0 ? format_->streams[videoIndex_] : nullptr;
}

AVStream* MediaSource::audioStream() const {
    return audioIndex_ >= 0 ? format_->streams[audioIndex_] : nullptr;
}

double MediaSource::startOffset() const {
    if (!format_ || format_->start_time == AV_NOPTS_VALUE) {
        return 0.0;
    }
    return static_cast<double>(format_->start_time) / AV_TIME_BASE;
}

// A missing, zero or negative duration counts as unknown.
double MediaSource::lengthSeconds() const {
    if (!format_ || format_->duration == AV_NOPTS_VALUE || format_->duration <= 0) {
        return -1.0;
    }
    return static_cast<double>(format_->duration) / AV_TIME_BASE;
}

double MediaSource::nominalFrameDuration() const {
    constexpr double fallback = 1.0 / 25;
    AVStream* stream = videoStream();
    if (stream == nullptr) {
        return fallback;
    }
    const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
    // The duration is the rate turned over: 30000/1001 frames a second gives about 0.0334 s. An
    // unknown rate has a zero part and falls back to 1/25, avoiding a division by zero.
    return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : fallback;
}

} // namespace vuplay
