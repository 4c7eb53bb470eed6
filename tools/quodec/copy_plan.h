#pragma once

// Decides, for a job run with -copy, which of the input's streams go into the output as they
// are: gathers the facts of each stream (its codec set-up, and for FLV files a walk over the
// tags) and what the job asks of it, and applies the copy rules.

#include "copy_rules.h"
#include "input_file.h"
#include "options.h"
#include "output_file.h"

#include <optional>

namespace quodec {

struct CopyPlan {
    // Present for each stream the output gets.
    std::optional<CopyVerdict> picture;
    std::optional<CopyVerdict> sound;
    // A copied picture trimmed at a key picture starts there: the range's start (seconds from
    // the input's start) moves to it, within one frame of the asked one.
    std::optional<double> keyStart;
};

CopyPlan planCopy(const Options& options, const InputFile& input, const OutputFile& output);

} // namespace quodec
