#include "chapter_plan.h"

#include "carried_tags.h"

#include <algorithm>
#include <cmath>

namespace quodec {

std::vector<Chapter> planChapters(std::vector<CueMark> cues, double rangeStart,
                                  double rangeLength) {
    std::stable_sort(cues.begin(), cues.end(),
                     [](const CueMark& a, const CueMark& b) { return a.seconds < b.seconds; });
    std::vector<Chapter> chapters;
    for (const CueMark& cue : cues) {
        const double at = cue.seconds - rangeStart;
        if (!std::isfinite(at) || at < 0.0 || at >= rangeLength) {
            continue;
        }
        if (!chapters.empty() && at - chapters.back().start < MinChapterGap) {
            continue;
        }
        chapters.push_back({cleanTagText(cue.name), at, rangeLength});
    }
    if (chapters.empty()) {
        return chapters;
    }
    // Apple's players show the chapter track's first sample from the start of the file; a
    // track that begins later would need an edit list they do not all honour.
    if (chapters.front().start >= MinChapterGap) {
        chapters.insert(chapters.begin(), Chapter{{}, 0.0, rangeLength});
    } else {
        chapters.front().start = 0.0;
    }
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (i + 1 < chapters.size()) {
            chapters[i].end = chapters[i + 1].start;
        }
        if (chapters[i].title.empty()) {
            chapters[i].title = "Chapter " + std::to_string(i + 1);
        }
    }
    return chapters;
}

} // namespace quodec
