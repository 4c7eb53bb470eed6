/*
 * Prints formatted lines when enabled and supplies two clocks: a steady one for elapsed time,
 * unaffected by system clock changes, and the system one for absolute time.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>

namespace vuplay {

Trace::Trace(bool enabled)
    : enabled_(enabled)
    , start_(std::chrono::steady_clock::now()) {}

void Trace::line(const char* format, ...) const {
    if (!enabled_) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double Trace::sinceStart() const {
    // The milli period with double keeps fractions: 1500 microseconds give 1.5.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

long long Trace::wallClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace vuplay
