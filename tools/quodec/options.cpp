/*
 * Reads the arguments once from left to right and fills an Options with them. Flags without a
 * value and -i are handled in the loop itself; another word with a leading dash is looked up in a
 * table of setters, and the setter found checks the argument after it and stores the result. The
 * word left over at the end is the output path. The first error ends the pass with a result that
 * carries only a message, so a caller has to look at ok before it uses the options.
 */
#include "options.h"

#include "launch_token.h"

#include <functional>
#include <map>

namespace quodec {

namespace {

constexpr int MaxEdge = 16384;

using Setter = std::function<bool(Options&, const std::string&)>;

// Builds a setter from a value parser: the parsed value goes into the member, an empty value
// clears it.
template <typename T, typename Parse>
Setter optionalSetter(std::optional<T> Options::*member, Parse parse) {
    // The member pointer and the parser are captured by copy, because the setter lives on in the
    // static table after this function has returned.
    return [member, parse](Options& options, const std::string& value) {
        // Handled ahead of the parser, so an empty text never reaches it. With "-r 25" followed by
        // "-r" and an empty value, the rate ends up unset again.
        if (value.empty()) {
            (options.*member).reset();
            return true;
        }
        const auto parsed = parse(value);
        if (!parsed) {
            return false;
        }
        options.*member = *parsed;
        return true;
    };
}

// Accepts every text, so an unknown codec or format name is not noticed during parsing.
Setter textSetter(std::string Options::*member) {
    return [member](Options& options, const std::string& value) {
        options.*member = value;
        return true;
    };
}

// Two member pointers are chained: the first picks pad or crop, the second the side, so eight
// options share this code.
Setter edgeSetter(Edges Options::*edges, int Edges::*side) {
    return [edges, side](Options& options, const std::string& value) {
        if (value.empty()) {
            (options.*edges).*side = 0;
            return true;
        }
        const auto parsed = parseInteger(value, 0, MaxEdge);
        if (!parsed) {
            return false;
        }
        (options.*edges).*side = *parsed;
        return true;
    };
}

const std::map<std::string, Setter>& valueOptions() {
    // Built on the first call and then shared. Keys include the dash and are matched exactly, so
    // case counts.
    static const std::map<std::string, Setter> table = {
        {"-ss", optionalSetter(&Options::startSeconds, parseTime)},
        {"-t", optionalSetter(&Options::durationSeconds, parseTime)},
        {"-vcodec", textSetter(&Options::videoCodec)},
        {"-b", optionalSetter(&Options::videoBitRate, parseBitRate)},
        {"-r", optionalSetter(&Options::frameRate, parseFrameRate)},
        {"-qscale", optionalSetter(&Options::qscale,
                                   [](const std::string& v) { return parseDecimal(v, 1, 31); })},
        {"-crf", optionalSetter(&Options::crf,
                                [](const std::string& v) { return parseDecimal(v, 0, 51); })},
        {"-s", optionalSetter(&Options::frameSize, parseFrameSize)},
        {"-fit", optionalSetter(&Options::fitBox, parseFrameSize)},
        {"-padtop", edgeSetter(&Options::pad, &Edges::top)},
        {"-padbottom", edgeSetter(&Options::pad, &Edges::bottom)},
        {"-padleft", edgeSetter(&Options::pad, &Edges::left)},
        {"-padright", edgeSetter(&Options::pad, &Edges::right)},
        {"-croptop", edgeSetter(&Options::crop, &Edges::top)},
        {"-cropbottom", edgeSetter(&Options::crop, &Edges::bottom)},
        {"-cropleft", edgeSetter(&Options::crop, &Edges::left)},
        {"-cropright", edgeSetter(&Options::crop, &Edges::right)},
        {"-aspect", optionalSetter(&Options::aspect, parseAspect)},
        {"-acodec", textSetter(&Options::audioCodec)},
        {"-ac", optionalSetter(&Options::audioChannels,
                               [](const std::string& v) { return parseInteger(v, 1, 8); })},
        {"-ar", optionalSetter(&Options::audioSampleRate,
                               [](const std::string& v) { return parseInteger(v, 1000, 384000); })},
        {"-ab", optionalSetter(&Options::audioBitRate, parseBitRate)},
        {"-vol",
         [](Options& options, const std::string& value) {
             // This member is no optional, so an empty value has to put back the default of 100 by
             // hand.
             if (value.empty()) {
                 options.volumePercent = 100;
                 return true;
             }
             const auto parsed = parseInteger(value, 0, 400);
             if (!parsed) {
                 return false;
             }
             options.volumePercent = *parsed;
             return true;
         }},
        {"-threads",
         [](Options& options, const std::string& value) {
             // An empty value stores 0 here rather than clearing the optional, so it equals "auto"
             // and "-threads 0" but differs from leaving the option out.
             if (value.empty() || value == "auto") {
                 options.threads = 0;
                 return true;
             }
             const auto parsed = parseInteger(value, 0, 64);
             if (!parsed) {
                 return false;
             }
             options.threads = *parsed;
             return true;
         }},
        {"-f", textSetter(&Options::format)},
        {"-cover", textSetter(&Options::coverPicture)},
        {"-clash",
         [](Options& options, const std::string& value) {
             if (value.empty()) {
                 options.clash = ClashRule::None;
             } else if (value == "new") {
                 options.clash = ClashRule::New;
             } else if (value == "number") {
                 options.clash = ClashRule::Number;
             } else {
                 return false;
             }
             return true;
         }},
    };
    return table;
}

ParseResult failure(std::string message) {
    // Starts from a fresh result: ok is false by default, and options read before the error are
    // dropped.
    ParseResult result;
    result.message = std::move(message);
    return result;
}

} // namespace

bool startsWithLaunchToken(const std::vector<std::string>& argsWithToken) {
    // The emptiness test must come first, as front() on an empty vector is undefined.
    return !argsWithToken.empty() && argsWithToken.front() == LaunchToken;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Taken before i moves, so it tells whether the option itself is the last word. Each
        // branch that reads args[++i] tests it first, which keeps the index in range.
        const bool last = i + 1 == args.size();
        if (arg == "-y") {
            options.overwrite = true;
            continue;
        }
        if (arg == "-nocover") {
            options.cover = false;
            continue;
        }
        if (arg == "-nosync") {
            options.sync = false;
            continue;
        }
        if (arg == "-copy") {
            options.copy = true;
            continue;
        }
        if (arg == "-i") {
            if (last) {
                return failure("Incorrect command line: option -i needs a file name");
            }
            if (haveInput) {
                return failure("Incorrect command line: only one input file is supported");
            }
            // The next word is taken whatever it looks like: "-i -y" names an input file "-y" and
            // does not set overwrite.
            options.input = args[++i];
            haveInput = true;
            if (options.input.empty()) {
                return failure("Incorrect command line: option -i needs a file name");
            }
            continue;
        }
        // A lone "-" is not looked up; it falls through as a file name and gets its own message
        // after the loop.
        if (arg.size() > 1 && arg.front() == '-') {
            const auto& table = valueOptions();
            const auto it = table.find(arg);
            if (it == table.end()) {
                return failure("Unknown option '" + arg + "'");
            }
            if (last) {
                return failure("Incorrect command line: option " + arg + " needs a value");
            }
            const std::string& value = args[++i];
            if (!it->second(options, value)) {
                return failure("Incorrect value '" + value + "' for option " + arg);
            }
            continue;
        }
        if (!last) {
            return failure("Incorrect command line: unexpected argument '" + arg +
                           "' (the output file comes last, and only one is supported)");
        }
        options.output = arg;
    }
    if (!haveInput) {
        return failure("Incorrect command line: no input file given (-i)");
    }
    // Also reached when the line ends with an option and its value, as in "-i a.avi -r 25".
    if (options.output.empty()) {
        return failure("Incorrect command line: no output file given");
    }
    if (options.output == "-") {
        return failure("Incorrect command line: writing to standard output is not supported");
    }
    result.ok = true;
    return result;
}

} // namespace quodec
