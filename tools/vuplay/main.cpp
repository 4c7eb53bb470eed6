// Vuplay: the preview player. Plays one source file in a window titled "Preview", from a
// given second; P toggles pause, Q quits.

#include "options.h"
#include "player.h"
#include "trace.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    // A player outlives no parent: when the program that started it dies (a crash, SIGKILL),
    // the player gets SIGTERM and quits. The check after setting it catches a parent that
    // died just before.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() != parent) {
        return 0;
    }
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
