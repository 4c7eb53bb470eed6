/*
 * Fills the output's muxer context with what the input says about itself: first tags, then
 * chapters made from cue points, then a cover picture. carryInfo drives the steps and gathers the
 * list of what was carried as it goes. Chapters and cover both work on the converted range, which
 * rangeLength computes. The output's streams must exist beforehand, because the media kind and the
 * cover depend on finding a video stream among them.
 */
#include "carried_info.h"

#include "carried_tags.h"
#include "chapter_plan.h"
#include "console.h"
#include "cover_picture.h"
#include "flv_cue_points.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace quodec {

namespace {

// The widest cover an iPod shows as it is.
constexpr int IpodCoverWidth = 320;

// The iTunes media kind of a movie ("stik"), which sorts the file under Movies on the player.
const char* const MovieKind = "9";

// Compares the muxer's short name exactly; the answer gates the cover as well as the chapters.
bool holdsChapters(const AVOutputFormat* format) {
    const std::string name = format->name;
    return name == "ipod" || name == "mp4" || name == "mov";
}

// The seconds of output the range gives, or infinity when neither -t nor the input tells.
double rangeLength(const InputFile& input, const Options& options) {
    double length = std::numeric_limits<double>::infinity();
    const AVFormatContext* context = input.context();
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        // The container's duration counts from the input's start, so -ss comes off it. A 60 s
        // input with -ss 10 has 50 s left, and -t 20 then cuts that to 20.
        length = static_cast<double>(context->duration) / AV_TIME_BASE -
                 options.startSeconds.value_or(0.0);
    }
    if (options.durationSeconds) {
        length = std::min(length, *options.durationSeconds);
    }
    return length;
}

int addChapters(const InputFile& input, AVFormatContext* output, const Options& options) {
    // Output time 0 is the input's start moved by -ss, as the input's seek counts it.
    const double start = input.startSeconds() + options.startSeconds.value_or(0.0);
    const double length = rangeLength(input, options);
    const std::vector<media::FlvCuePoint> cues =
        media::readFlvCuePoints(options.input, start + length);
    if (cues.empty()) {
        return 0;
    }
    std::vector<CueMark> marks;
    marks.reserve(cues.size());
    for (const auto& cue : cues) {
        marks.push_back({cue.name, cue.seconds});
    }
    std::vector<Chapter> chapters = planChapters(std::move(marks), start, length);
    // With no known length the last chapter ends at infinity, which has no value in milliseconds.
    // It gets a nominal second instead: a start of 12.5 gives an end of 13.5. Earlier chapters end
    // where the next one starts, so they are finite.
    if (!chapters.empty() && !std::isfinite(chapters.back().end)) {
        chapters.back().end = chapters.back().start + MinChapterGap;
    }
    int added = 0;
    for (const Chapter& chapter : chapters) {
        auto** grown = static_cast<AVChapter**>(
            av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*)));
        // A failed reallocation leaves the old array intact, so the chapters added so far stay
        // valid and are still counted.
        if (grown == nullptr) {
            break;
        }
        output->chapters = grown;
        auto* item = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (item == nullptr) {
            break;
        }
        item->id = added + 1;
        item->time_base = AVRational{1, 1000};
        item->start = static_cast<std::int64_t>(std::llround(chapter.start * 1000.0));
        // Rounding to milliseconds could make start and end equal; the end is kept at least 1 ms
        // later.
        item->end = std::max<std::int64_t>(item->start + 1, std::llround(chapter.end * 1000.0));
        av_dict_set(&item->metadata, "title", chapter.title.c_str(), 0);
        // The count goes up only once the slot holds a finished chapter, so leaving the loop early
        // never exposes an unset pointer. The format context owns the chapter from here on.
        output->chapters[output->nb_chapters++] = item;
        ++added;
    }
    return added;
}

} // namespace

std::string carryInfo(const InputFile& input, OutputFile& output, const Options& options) {
    if (output.isImage()) {
        return "nothing";
    }
    std::vector<std::pair<std::string, std::string>> entries;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last entry back
    // moves on to the next.
    while ((entry = av_dict_get(input.context()->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) !=
           nullptr) {
        entries.emplace_back(entry->key, entry->value);
    }
    bool titleFromName = false;
    const std::vector<Tag> tags = carriedTags(entries, options.output, &titleFromName);
    AVFormatContext* context = output.context();
    std::string carried;
    for (const Tag& tag : tags) {
        av_dict_set(&context->metadata, tag.key.c_str(), tag.value.c_str(), 0);
        // A title made from the output's name is written but not reported, as it did not come from
        // the input.
        if (tag.key == "title" && titleFromName) {
            continue;
        }
        carried += (carried.empty() ? "" : ", ") + tag.key;
    }
    bool picture = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        // Without a video stream an iPod file gets no movie kind, and no output gets a cover.
        picture = picture || context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (output.isIpod() && picture) {
        av_dict_set(&context->metadata, "media_type", MovieKind, 0);
    }
    if (holdsChapters(output.format())) {
        if (const int chapters = addChapters(input, context, options); chapters > 0) {
            carried += (carried.empty() ? "" : ", ") + std::to_string(chapters) +
                       (chapters == 1 ? " chapter" : " chapters");
        }
    }
    if (options.cover && picture && holdsChapters(output.format())) {
        const auto started = std::chrono::steady_clock::now();
        const int maxWidth = output.isIpod() ? IpodCoverWidth : 0;
        CoverPicture cover;
        if (!options.coverPicture.empty()) {
            cover = coverFromPictureFile(options.coverPicture, maxWidth);
            if (!cover.packet) {
                // A snapshot deleted or spoilt since it was taken costs the job nothing.
                console::info("note: the cover picture file held no picture; one of the "
                              "input's own pictures is the cover");
            }
        }
        // Reached both when no picture file was given and when the given one yielded nothing.
        if (!cover.packet) {
            cover = makeCoverPicture(options.input, options.startSeconds.value_or(0.0),
                                     rangeLength(input, options), maxWidth);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        char note[64];
        std::snprintf(note, sizeof note, "note: cover picture in %.1f ms", ms);
        console::info(note);
        // The packet is moved into addCover, so it must not be used afterwards; the cover is
        // listed only when that call succeeds.
        if (cover.packet && output.addCover(std::move(cover.packet), cover.width, cover.height)) {
            carried += carried.empty() ? "cover" : ", cover";
        }
    }
    return carried.empty() ? "nothing" : carried;
}

} // namespace quodec
