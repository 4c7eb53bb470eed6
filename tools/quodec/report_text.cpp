/*
 * Builds the lines of text the program reports: stream details, progress, the closing summary and
 * messages about output trouble. The functions work only from their arguments and return strings,
 * leaving the printing to the caller. Numbers go through one bounded formatter, while paths are
 * joined as strings so their length isn't limited. A fixed word list and a matching rewording step
 * keep other text from containing the words that mark a failure.
 */
#include "report_text.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quodec {

namespace {

// Cuts the result to 255 characters without notice, so text of unbounded length, such as a path,
// must be appended outside it.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// `from` must not be empty: an empty match is found at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::string::size_type pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stepping past the inserted text keeps a replacement that contains `from` from being
        // matched again.
        pos += to.size();
    }
}

} // namespace

// Matching is by case, so "Error" counts and "error" does not. A word added here needs an entry in
// rewordFailureWords() too.
const std::vector<std::string>& failureWords() {
    static const std::vector<std::string> words = {"Unknown",   "Unsupported", "no such file",
                                                   "Incorrect", "incorrect",   "no file",
                                                   "Unable",    "Could not",   "Error"};
    return words;
}

std::string rewordFailureWords(std::string text) {
    static const std::vector<std::pair<std::string, std::string>> replacements = {
        {"Unknown", "unknown"}, {"Unsupported", "unsupported"}, {"no such file", "missing file"},
        {"Incorrect", "wrong"}, {"incorrect", "wrong"},         {"no file", "missing file"},
        {"Unable", "unable"},   {"Could not", "could not"},     {"Error", "error"}};
    for (const auto& [from, to] : replacements) {
        replaceAll(text, from, to);
    }
    return text;
}

std::string durationLine(std::int64_t durationMicroseconds, double startSeconds,
                         std::int64_t bitRate) {
    std::string line = "  Duration: ";
    if (durationMicroseconds >= 0) {
        // Rounded to the hundredth that is printed.
        const std::int64_t centis = (durationMicroseconds + 5000) / 10000;
        // Splitting after rounding lets the carry reach the minutes: 59995000 microseconds become
        // 6000 hundredths, printed as 00:01:00.00.
        const std::int64_t seconds = centis / 100;
        line += format("%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, seconds / 3600,
                       (seconds / 60) % 60, seconds % 60, centis % 100);
    } else {
        line += "N/A";
    }
    line += format(", start: %.6f, bitrate: ", startSeconds);
    // A negative rate means unknown; otherwise the division drops the remainder, so 1999 gives 1
    // kb/s.
    line += bitRate >= 0 ? format("%" PRId64 " kb/s", bitRate / 1000) : std::string("N/A");
    return line;
}

std::string resolutionLine(int width, int height) {
    return format("Resolution: %4dx%4d", width, height);
}

std::string progressLine(const ProgressFigures& figures) {
    const double seconds = std::max(0.0, figures.seconds);
    const double kbits = seconds > 0.0 ? figures.bytes * 8.0 / seconds / 1000.0 : 0.0;
    // Size rounds up to units of 1024 bytes, so a single byte shows as 1kB, while the bitrate
    // counts in thousands. The closing carriage return lets the next progress line overwrite this
    // one on a terminal.
    return format("frame=%5" PRId64 " fps=%3.0f size=%8" PRId64
                  "kB time=%.2f bitrate=%6.1fkbits/s speed=%4.2fx\r",
                  figures.frames, figures.framesPerSecond, (figures.bytes + 1023) / 1024, seconds,
                  kbits, figures.speed);
}

std::string alreadyExistsLine(const std::string& path) {
    return "Unable to write \"" + path +
           "\": the file already exists and is kept (-y allows overwriting)";
}

// Returns nothing for an error not listed, so the caller has to report those itself.
std::optional<std::string> destinationFaultLine(const std::string& folder, int errnum) {
    switch (errnum) {
    case ENOSPC:
    case EDQUOT:
        return "Error: The destination disk is full: \"" + folder + "\"";
    case ENOENT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
        return "Unable to write to the folder \"" + folder + "\": " + std::strerror(errnum);
    default:
        return std::nullopt;
    }
}

std::string outputFileLine(const std::string& path) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string line = "Output file: ";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Escaping '%' as well keeps the line reversible: a newline becomes %0A, and a literal
        // "%0A" in a name becomes %250A. Bytes from 0x80 up, as in UTF-8 names, pass unchanged.
        if (byte == '%' || byte < 0x20 || byte == 0x7f) {
            line += '%';
            line += Hex[byte >> 4];
            line += Hex[byte & 0x0f];
        } else {
            line += c;
        }
    }
    return line;
}

std::string publishedNote(double milliseconds) {
    return format("note: published in %.1f ms", milliseconds);
}

std::string summaryLine(const SummaryFigures& figures) {
    const std::int64_t payload = figures.videoBytes + figures.audioBytes + figures.headerBytes;
    // Container bytes as a share of the payload: a 1030-byte file holding 1000 gives 3.000000%. An
    // empty payload gives 0 instead of dividing by zero.
    const double overhead =
        payload > 0 ? 100.0 * static_cast<double>(figures.fileBytes - payload) / payload : 0.0;
    return format("video:%.0fkB audio:%.0fkB subtitle:0kB other streams:0kB global "
                  "headers:%.0fkB muxing overhead: %.6f%%",
                  figures.videoBytes / 1024.0, figures.audioBytes / 1024.0,
                  figures.headerBytes / 1024.0, overhead);
}

namespace {

// Hours are not padded: 3725 seconds give 1:02:05.
std::string clockText(std::int64_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return buffer;
}

} // namespace

std::string endedEarlyLine(double reachedSeconds, double askedSeconds) {
    return "Unable to convert the whole range: the input ended at " +
           clockText(static_cast<std::int64_t>(std::max(0.0, reachedSeconds))) + " of " +
           clockText(std::llround(askedSeconds)) + " (the part converted is kept)";
}

} // namespace quodec
