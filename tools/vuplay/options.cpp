/*
 * Turns the argument list into options in one pass, stopping at the first problem. The number
 * helpers accept a text only when all of it is a valid number in range. On an error the options
 * may be partly filled, so callers must look at `error` first.
 */
#include "options.h"

#include "launch_token.h"

#include <charconv>
#include <cmath>

namespace vuplay {

namespace {

// Far beyond any screen; keeps the window size arithmetic in range.
constexpr int MaxWindowSide = 16384;

// Fixed format takes no exponent: "1e3" stops at the "e" and fails the end check. from_chars does
// read "inf" and "nan", hence the finite check.
bool parseSeconds(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value >= 0.0;
}

bool parseSide(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0 && value <= MaxWindowSide;
}

} // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    if (args.empty() || args.front() != LaunchToken) {
        parsed.error = "missing launch token";
        return parsed;
    }
    bool haveSource = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "-ss" || arg == "-x" || arg == "-y";
        // Checked before any branch steps to the next argument, so args[++i] below stays in range.
        if (takesValue && i + 1 >= args.size()) {
            parsed.error = "option " + arg + " needs a value";
            return parsed;
        }
        if (arg == "-ss") {
            // The index has moved on to the value by the time the message is built, so args[i]
            // names the bad text. A repeated option overwrites the earlier value.
            if (!parseSeconds(args[++i], options.startSeconds)) {
                parsed.error = "-ss needs a number of seconds, not \"" + args[i] + "\"";
                return parsed;
            }
        } else if (arg == "-x" || arg == "-y") {
            int& side = arg == "-x" ? options.width : options.height;
            if (!parseSide(args[++i], side)) {
                parsed.error = arg + " needs a size in pixels, not \"" + args[i] + "\"";
                return parsed;
            }
        } else if (arg == "--trace") {
            // A lone "-" is too short to count as an option and is taken as a source name.
            options.trace = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            parsed.error = "unknown option " + arg;
            return parsed;
        } else if (haveSource) {
            parsed.error = "more than one source given";
            return parsed;
        } else if (arg.empty()) {
            parsed.error = "empty source name";
            return parsed;
        } else {
            options.source = arg;
            haveSource = true;
        }
    }
    if (!haveSource) {
        parsed.error = "no source given";
    }
    return parsed;
}

} // namespace vuplay
