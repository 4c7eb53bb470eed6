// A stand-in transcoder for probe tests, built on the real probe server. A probe
// (<token> -y -i SRC -t 0.001 DUMMY) looks at the first line of SRC:
//   "crash"  prints a line, then aborts;
//   "hang"   prints a line, then waits until it is stopped;
//   "hold"   like "hang", without the time limit mattering to the test;
//   "slow"   waits 200 ms, then goes on as below;
//   "flaky"  aborts in a process that has probed a file before, else goes on as below;
//   anything else: prints SRC's text on standard error and its name on standard output (left
//   in the stdio buffer, so it shows only if the process flushes at its end), exit code 0.
// A missing SRC prints a "no such file" line and exits 1. `<token> -probe-server` serves.

#include "options.h"
#include "probe_channel.h"
#include "probe_server.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int runJob(std::vector<std::string> args) {
    static int probes = 0;
    ++probes;
    if (!quodec::startsWithLaunchToken(args) || args.size() != 8 || args[2] != "-i") {
        std::fputs("Error: not a probe\n", stderr);
        return 2;
    }
    const std::string& source = args[3];
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: no such file or directory\n", source.c_str());
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    file.close(); // so that the descriptors of a waiting probe are only those it was given
    const std::string content = text.str();
    const std::string first = content.substr(0, content.find('\n'));
    if (first == "crash") {
        std::fputs("Input #0, flv\n", stderr);
        std::abort();
    }
    if (first == "hang" || first == "hold") {
        std::fputs("Input #0, flv\n", stderr);
        for (;;) {
            ::pause();
        }
    }
    if (first == "flaky" && probes > 1) {
        std::abort();
    }
    if (first == "slow") {
        ::usleep(200000);
    }
    std::printf("probed %s\n", source.c_str());
    std::fputs(content.c_str(), stderr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && quodec::startsWithLaunchToken(args) &&
        args[1] == probe_channel::ServerWord) {
        return quodec::runProbeServer(probe_channel::ChannelFd, runJob);
    }
    return runJob(std::move(args));
}
