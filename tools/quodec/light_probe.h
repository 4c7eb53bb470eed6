#pragma once

// The light probe: for a plain FLV file, what a probe prints about its input (format, length,
// streams, frame size) is read from the file's tags, without opening the libraries' readers
// and decoders or writing the scratch output. Anything it is not sure of (another codec, times
// that do not start at 0 or step unevenly, a header whose length is wrong, damage, a scratch
// folder that cannot be written) is left to the full probe, which says what it finds.

#include <optional>
#include <string>
#include <vector>

namespace quodec {

// The lines a full probe prints about `source`'s input, from "Input:" to "Resolution:", each
// ended by a line feed; nothing when the tags do not tell it for sure.
std::optional<std::string> lightProbeText(const std::string& source);

// For the probe server: a probe command (launch token first, as the application builds it)
// whose source the tags describe gets its whole printed text from here; nothing for any other
// command, which then runs in full.
std::optional<std::string> lightProbeAnswer(const std::vector<std::string>& arguments);

} // namespace quodec
