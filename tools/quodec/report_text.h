#pragma once

// The texts the transcoder prints that its caller reads: the duration and frame size of an
// input, the progress lines, the closing summary. Also the words that mark a failed run, which
// a successful run must never print.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quodec {

// The words by which the caller recognises a failure, letter case as written.
const std::vector<std::string>& failureWords();

// Rewrites every failure word into a harmless form with the same meaning ("Error" becomes
// "error", "Could not" becomes "could not" ...), for messages that do not end the run.
std::string rewordFailureWords(std::string text);

// "  Duration: hh:mm:ss.cc, start: s.ssssss, bitrate: n kb/s"; a negative duration or bit
// rate is unknown and printed as "N/A".
std::string durationLine(std::int64_t durationMicroseconds, double startSeconds,
                         std::int64_t bitRate);

// "Resolution: " with the width and height each in a 4-character field, joined by "x".
std::string resolutionLine(int width, int height);

struct ProgressFigures {
    std::int64_t frames = 0;
    double framesPerSecond = 0.0;
    std::int64_t bytes = 0;
    double seconds = 0.0; // elapsed output time
    double speed = 0.0;   // output seconds per wall-clock second
};

// One progress line ending in a carriage return: "... time=12.34 bitrate= 419.4kbits/s ...".
std::string progressLine(const ProgressFigures& figures);

// The line of a run whose input ended before half of the range it was asked for: "Unable to
// convert the whole range: the input ended at 0:00:05 of 0:00:20 ...".
std::string endedEarlyLine(double reachedSeconds, double askedSeconds);

// The line of an output that exists where no -y allows replacing it.
std::string alreadyExistsLine(const std::string& path);

// The line of a fault of the destination's file system met while the output is created,
// written or published: a full disk (ENOSPC, EDQUOT), or a folder gone, read-only or closed
// (ENOENT, EROFS, EACCES, EPERM, EIO). Nothing for other errors.
std::optional<std::string> destinationFaultLine(const std::string& folder, int errnum);

// "Output file: <path>", with "%", every byte below 0x20 and 0x7f written as "%XX", so that a
// path is always one line the caller can read back.
std::string outputFileLine(const std::string& path);

// "note: published in 1.2 ms": what making the whole output visible cost.
std::string publishedNote(double milliseconds);

struct SummaryFigures {
    std::int64_t videoBytes = 0;
    std::int64_t audioBytes = 0;
    std::int64_t headerBytes = 0;
    std::int64_t fileBytes = 0;
};

// The closing line of a successful run; it holds the word "global".
std::string summaryLine(const SummaryFigures& figures);

} // namespace quodec
