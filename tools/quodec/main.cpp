// Quodec: the transcoder tool. Classic FFmpeg-style options in, progress text out on standard
// error; see README.md for what each option means.

#include "console.h"
#include "options.h"
#include "transcoder.h"

#include <csignal>
#include <cstdio>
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
    // A caller that stops reading must not kill the tool halfway through writing a file.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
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
