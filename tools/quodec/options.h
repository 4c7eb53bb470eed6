#pragma once

// The classic command line of the transcoder, turned into plain values. Parsing does no media
// work, so every rule here can be tested without files.

#include "clash_names.h"
#include "option_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quodec {

// Pixel counts for the four sides of a picture.
struct Edges {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool any() const { return top != 0 || bottom != 0 || left != 0 || right != 0; }
};

// One value per option. An option left out, or given with an empty value, stays unset and
// means the default for the output.
struct Options {
    bool overwrite = false; // -y
    bool cover = true;      // false with -nocover
    // -cover: a picture file (the user's snapshot) that is the cover instead of one of the
    // input's own pictures.
    std::string coverPicture;
    // -nosync: publish without waiting for the disk (a scratch output nobody keeps, such as a
    // probe's); a kept output is synced before and after its rename.
    bool sync = true;
    // -copy: a stream that already is what the job asks goes into the output as it is.
    bool copy = false;
    ClashRule clash = ClashRule::None; // -clash: what a name taken at publication leads to
    std::string input;                 // -i
    std::string output;                // the last argument

    std::optional<double> startSeconds;    // -ss
    std::optional<double> durationSeconds; // -t

    std::string videoCodec;                   // -vcodec
    std::optional<std::int64_t> videoBitRate; // -b, bits per second
    std::optional<Rational> frameRate;        // -r
    std::optional<double> qscale;             // -qscale
    std::optional<double> crf;                // -crf: constant quality of x264/x265, without -b
    std::optional<FrameSize> frameSize;       // -s
    std::optional<FrameSize> fitBox;          // -fit: scaled down to fit within, when larger
    Edges pad;                                // -padtop ...
    Edges crop;                               // -croptop ...
    std::optional<Rational> aspect;           // -aspect

    std::string audioCodec;                   // -acodec
    std::optional<int> audioChannels;         // -ac
    std::optional<int> audioSampleRate;       // -ar
    std::optional<std::int64_t> audioBitRate; // -ab, bits per second
    int volumePercent = 100;                  // -vol

    std::optional<int> threads; // -threads, 0 = automatic
    std::string format;         // -f
};

struct ParseResult {
    bool ok = false;
    Options options;
    std::string message; // the failure line when not ok
};

// `args` are the arguments after the launch token.
ParseResult parseOptions(const std::vector<std::string>& args);

// Whether the first argument is the launch token.
bool startsWithLaunchToken(const std::vector<std::string>& argsWithToken);

} // namespace quodec
