#pragma once

// The names an output takes when its own is taken at the moment it is published (-clash):
// the application's rules for new jobs ("(new)") and for conversions ("-1"), so that a name
// the tool chooses is one the application would have chosen.

#include <cstddef>
#include <string>

namespace quodec {

enum class ClashRule {
    None,   // a taken name fails the job
    New,    // "clip.mp4" -> "clip(new).mp4" -> "clip(new)(new).mp4"
    Number, // "clip.mp4" -> "clip-1.mp4" -> "clip-1-1.mp4"
};

// The names to try after `name`, one after the other, each fitted into `maxBytes` by
// shortening the stem by whole characters.
class ClashNames final {
public:
    ClashNames(std::string name, ClashRule rule, std::size_t maxBytes);

    // The next name; empty once no new name can be made (the stem is used up, or the name
    // would not change any more).
    std::string next();

private:
    const ClashRule rule_;
    const std::size_t maxBytes_;
    std::string current_;
    // "(new)": the marks gather in front of the first name's extension, and the name is made
    // anew from the first name's stem each time, as the application does.
    std::string stem_;
    std::string marks_;
};

// Bytes left for a file name in the folder given by `prefix` (the path up to and with its
// last slash, or empty): at most 255, less where the path would pass 4095 bytes.
std::size_t nameRoomBelow(const std::string& prefix);

} // namespace quodec
