#pragma once

#include <chrono>

namespace vuplay {

// Diagnostic lines on standard output, written only when asked for (--trace). Tests and the
// benchmark read them; the application never asks for them.
class Trace final {
public:
    explicit Trace(bool enabled);

    bool enabled() const { return enabled_; }
    // One line, printf-style, flushed at once so a reader sees it as it happens.
    void line(const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Milliseconds since the player started.
    double sinceStart() const;
    // Nanoseconds of the system's real-time clock, comparable across processes.
    static long long wallClockNanoseconds();

private:
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace vuplay
