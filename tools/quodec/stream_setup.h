#pragma once

// Sets up the video and audio pipelines of a job from the options, the input and the output
// format: frame rate, picture geometry, sound format, filter chains and encoders.

#include "input_file.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"

#include <memory>
#include <string>

namespace quodec {

// Returns nullptr with an empty `error` when the output gets no video (no video in the input,
// or an output format without pictures).
std::unique_ptr<Pipeline> setUpVideo(const Options& options, const InputFile& input,
                                     OutputFile& output, std::string& error);

std::unique_ptr<Pipeline> setUpAudio(const Options& options, const InputFile& input,
                                     OutputFile& output, std::string& error);

// A stream whose packets are copied into the output as they are (see copy_plan.h), starting
// at the range's start.
std::unique_ptr<Pipeline> setUpCopy(const Options& options, const InputFile& input,
                                    OutputFile& output, AVMediaType type, std::string& error);

// The constant output frame rate: -r, or the source's, at most 30 for the iPod flavour.
AVRational outputFrameRate(const Options& options, const InputFile& input,
                           const OutputFile& output);

} // namespace quodec
