// Vuplay: the preview player. Plays one source file in a window titled "Preview", from a
// given second; P toggles pause, Q quits.

#include "options.h"
#include "player.h"
#include "trace.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const vuplay::ParsedOptions parsed = vuplay::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "Vuplay: %s\n", parsed.error.c_str());
        return vuplay::UsageExitCode;
    }
    // Problems are reported in one line of the player's own; the libraries stay quiet.
    av_log_set_level(AV_LOG_QUIET);

    const vuplay::Trace trace(parsed.options.trace);
    vuplay::Player player(parsed.options, trace);
    return player.run();
}
