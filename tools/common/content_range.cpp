#include "content_range.h"

#include "flv_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace media {

namespace {

// A header this close to the content's length only rounds it; farther off, it is wrong.
constexpr double HeaderSlack = 1.0;
constexpr double MaxFrameRate = 240.0;

bool isFlv(const AVFormatContext* context) {
    const char* name = context->iformat != nullptr ? context->iformat->name : nullptr;
    return name != nullptr && (std::strcmp(name, "flv") == 0 || std::strcmp(name, "live_flv") == 0);
}

// How long the last picture stays: one frame at the stream's rate, else the last step.
double pictureLength(AVFormatContext* context, int videoIndex, const StreamTail& tail) {
    if (videoIndex >= 0) {
        const AVRational rate = av_guess_frame_rate(context, context->streams[videoIndex], nullptr);
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= MaxFrameRate) {
            return av_q2d(av_inv_q(rate));
        }
    }
    return tail.step;
}

std::string seconds(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

std::string headerNote(const FlvTimeline& timeline, double length) {
    if (!timeline.headerDuration) {
        return "note: the input's header gives no duration; its content lasts " + seconds(length);
    }
    const double header = *timeline.headerDuration;
    if (!(header > 0.0) || std::fabs(header - length) > HeaderSlack) {
        return "note: the duration in the input's header (" + seconds(header) +
               ") is wrong; its content lasts " + seconds(length);
    }
    return {};
}

} // namespace

std::optional<ContentRange> findContentRange(AVFormatContext* context, const std::string& path,
                                             int videoIndex, std::int64_t start) {
    if (!isFlv(context)) {
        return std::nullopt;
    }
    const std::optional<FlvTimeline> timeline = readFlvTimeline(path);
    if (!timeline) {
        return std::nullopt;
    }
    ContentRange range;
    range.start = start;
    double startSeconds = static_cast<double>(start) / AV_TIME_BASE;
    // Pictures before the first key frame cannot be decoded: the content starts at that frame,
    // or at the first sound before it, which is kept (the picture waits for its key frame).
    const double firstPicture = timeline->firstPicture.value_or(0.0);
    const double firstKey = timeline->firstKeyPicture.value_or(firstPicture);
    if (videoIndex >= 0 && firstPicture < firstKey && firstKey > startSeconds) {
        range.firstKeyPicture = std::llround(firstKey * AV_TIME_BASE);
        startSeconds =
            std::max(startSeconds, std::min(firstKey, timeline->firstSound.value_or(firstKey)));
        range.start = std::llround(startSeconds * AV_TIME_BASE);
    }

    double end = -1.0;
    if (timeline->video) {
        end = timeline->video->last + pictureLength(context, videoIndex, *timeline->video);
    }
    if (timeline->audio) {
        end = std::max(end, timeline->audio->last + timeline->audio->step);
    }
    if (end <= startSeconds) {
        // The end is unknown: a later start shortens the length the libraries found.
        range.duration = context->duration;
        if (range.duration != AV_NOPTS_VALUE) {
            range.duration = std::max<std::int64_t>(0, range.duration - (range.start - start));
        }
        return range;
    }
    const double length = end - startSeconds;
    range.duration = std::llround(length * AV_TIME_BASE);
    range.note = headerNote(*timeline, length);
    return range;
}

bool addFlvReadingOptions(const std::string& path, AVDictionary** options) {
    if (readFlvBackPointerExcess(path) == 0) {
        return false;
    }
    // The demuxer then walks the tags by their own sizes and never resynchronises on the
    // back-pointers.
    av_dict_set(options, "flv_ignore_prevtag", "1", 0);
    return true;
}

void applyContentLength(AVFormatContext* context, const ContentRange& range) {
    if (range.duration == AV_NOPTS_VALUE || range.duration < 0) {
        return;
    }
    context->duration = range.duration;
    // The libraries worked the bit rate out from the header's duration.
    const std::int64_t bytes = context->pb != nullptr ? avio_size(context->pb) : -1;
    if (bytes > 0 && range.duration > 0) {
        context->bit_rate = av_rescale(bytes * 8, AV_TIME_BASE, range.duration);
    }
}

ContentRange settleContentRange(AVFormatContext* context, const std::string& path, int videoIndex) {
    const std::int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    const std::optional<ContentRange> range = findContentRange(context, path, videoIndex, start);
    if (!range) {
        ContentRange unchanged;
        unchanged.start = start;
        unchanged.duration = context->duration;
        return unchanged;
    }
    context->start_time = range->start;
    applyContentLength(context, *range);
    return *range;
}

} // namespace media
