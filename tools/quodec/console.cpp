#include "console.h"

#include "report_text.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace quodec::console {

namespace {

// Corrupt inputs can make a decoder complain for every packet; the caller keeps the whole
// output, so the library gets a bounded share of it.
constexpr int MaxLibraryLines = 40;

// Library remarks that say nothing to the user of this tool: the iPod flavour of MP4 is used
// on purpose for .mp4 files.
const char* const QuietRemarks[] = {"extension is not .m4a nor .m4v"};

bool isQuietRemark(const std::string& line) {
    for (const char* remark : QuietRemarks) {
        if (line.find(remark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::mutex outputMutex;
bool progressPending = false;
std::string libraryLine;
int libraryLines = 0;

void writeLocked(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// A whole line after a pending progress line starts on a line of its own.
void writeLineLocked(const std::string& text) {
    if (progressPending) {
        progressPending = false;
        writeLocked("\n" + text);
    } else {
        writeLocked(text);
    }
}

void libraryLog(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);

    const std::lock_guard<std::mutex> lock(outputMutex);
    if (libraryLine.empty() && object != nullptr) {
        const AVClass* avClass = *static_cast<AVClass**>(object);
        if (avClass != nullptr && avClass->item_name != nullptr) {
            libraryLine = std::string("[") + avClass->item_name(object) + "] ";
        }
    }
    libraryLine += buffer;
    if (libraryLine.empty() || libraryLine.back() != '\n') {
        return;
    }
    if (isQuietRemark(libraryLine)) {
        libraryLine.clear();
        return;
    }
    ++libraryLines;
    if (libraryLines <= MaxLibraryLines) {
        writeLineLocked(rewordFailureWords(libraryLine));
    } else if (libraryLines == MaxLibraryLines + 1) {
        writeLineLocked("(further library messages are not shown)\n");
    }
    libraryLine.clear();
}

} // namespace

void installLibraryLog() {
    {
        // A probe server's worker runs one job after another: each starts with its own share.
        const std::lock_guard<std::mutex> lock(outputMutex);
        progressPending = false;
        libraryLine.clear();
        libraryLines = 0;
    }
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(libraryLog);
}

void info(const std::string& line) {
    const std::lock_guard<std::mutex> lock(outputMutex);
    writeLineLocked(rewordFailureWords(line) + "\n");
}

void failure(const std::string& line) {
    const std::lock_guard<std::mutex> lock(outputMutex);
    writeLineLocked(line + "\n");
}

void exact(const std::string& line) {
    const std::lock_guard<std::mutex> lock(outputMutex);
    writeLineLocked(line + "\n");
}

void progress(const std::string& line) {
    const std::lock_guard<std::mutex> lock(outputMutex);
    writeLocked(line);
    progressPending = true;
}

void endProgress() {
    const std::lock_guard<std::mutex> lock(outputMutex);
    if (progressPending) {
        writeLocked("\n");
        progressPending = false;
    }
}

} // namespace quodec::console
