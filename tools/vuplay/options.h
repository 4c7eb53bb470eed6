#pragma once

#include <string>
#include <vector>

namespace vuplay {

// What the command line asks for.
struct Options {
    double startSeconds = 0.0; // -ss: where playback starts, from the start of the source
    int width = 0;             // -x: window width; 0 takes the video's own width
    int height = 0;            // -y: window height; 0 takes the video's own height
    std::string source;        // the file to play (one argument, never re-parsed)
    bool trace = false;        // --trace: diagnostic lines on standard output, for tests
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is usable
};

// Exit code for a command line the player cannot use.
inline constexpr int UsageExitCode = 2;

// Parses the arguments after the program word. The launch token must come first; the
// options and the source may follow in any order.
ParsedOptions parseOptions(const std::vector<std::string>& args);

} // namespace vuplay
