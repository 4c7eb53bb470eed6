// Quodec: the transcoder tool. Classic FFmpeg-style options in, progress text out on standard
// error; see README.md for what each option means.

#include "console.h"
#include "light_probe.h"
#include "options.h"
#include "probe_channel.h"
#include "probe_server.h"
#include "probe_warm_up.h"
#include "transcoder.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void stopOnSignal(int /*signal*/) {
    quodec::Transcoder::requestStop();
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal or session ends the run the same way: the part file goes.
    sigaction(SIGHUP, &action, nullptr);
    // A caller that stops reading must not kill the tool halfway through writing a file.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// One job, from the arguments after the program word. A probe server's child runs this too,
// so what it prints is what an exec'd probe prints.
int runJob(std::vector<std::string> args) {
    if (!quodec::startsWithLaunchToken(args)) {
        std::fputs("Error: Quodec runs only when Movaro starts it.\n", stderr);
        return 2;
    }
    args.erase(args.begin());
    quodec::ParseResult parsed = quodec::parseOptions(args);
    if (!parsed.ok) {
        quodec::console::failure(parsed.message);
        return 1;
    }
    quodec::console::installLibraryLog();
    installSignalHandlers();
    quodec::Transcoder transcoder(std::move(parsed.options));
    return transcoder.run();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && quodec::startsWithLaunchToken(args) &&
        args[1] == probe_channel::ServerWord) {
        quodec::warmUpProbeCodecs();
        // A plain FLV file is described from its tags; every other probe runs in full.
        return quodec::runProbeServer(probe_channel::ChannelFd, [](std::vector<std::string> job) {
            if (const std::optional<std::string> text = quodec::lightProbeAnswer(job)) {
                std::fputs(text->c_str(), stderr);
                return 0;
            }
            return runJob(std::move(job));
        });
    }
    return runJob(std::move(args));
}
