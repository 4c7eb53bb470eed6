#pragma once

// What the input knows about itself goes along into the output: its tags, its cue points as
// chapters and one of its pictures as cover (MP4 flavours only). Nothing else of the input's
// metadata is copied.

#include "input_file.h"
#include "options.h"
#include "output_file.h"

#include <string>

namespace quodec {

// Sets the output's tags and chapters; call before the output is opened. Returns what was
// carried, for the "Carried:" line ("title, artist, 5 chapters, cover", or "nothing").
std::string carryInfo(const InputFile& input, OutputFile& output, const Options& options);

} // namespace quodec
