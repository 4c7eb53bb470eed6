#pragma once

// The chapters of an output from the cue points of its input: placed on the output's time
// line, kept to the range converted, thinned and named. Needs no media library.

#include <optional>
#include <string>
#include <vector>

namespace quodec {

struct CueMark {
    std::string name;     // may be empty
    double seconds = 0.0; // on the input's time line, from its start
};

struct Chapter {
    std::string title;
    double start = 0.0; // seconds of the output
    double end = 0.0;
};

// Cue points closer than this to the one kept before them are left out.
constexpr double MinChapterGap = 1.0;

// Chapters for the range [rangeStart, rangeStart + rangeLength) of the input, an output of
// `rangeLength` seconds: cue points outside the range are dropped, the others moved by
// -rangeStart, and one that follows the previous kept one within MinChapterGap is left out.
// A first chapter that starts later than 0 gets one at 0 before it, named "Chapter 1" like
// the rest that have no name of their own. No cue points, no chapters.
std::vector<Chapter> planChapters(std::vector<CueMark> cues, double rangeStart, double rangeLength);

} // namespace quodec
