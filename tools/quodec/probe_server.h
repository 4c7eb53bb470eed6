#pragma once

// The probe server: the transcoder loaded once, probes run in processes forked from it.
// Loading the media libraries is most of what an exec'd probe costs; a child of a process that
// has them already skips it. Workers, each probing one file after another, also keep the pages
// a probe touches and its heap warm; each holds one file at a time, so a file that crashes or
// hangs a probe costs only that file, and a probe whose worker dies runs again alone before
// its file is refused.

#include <functional>
#include <string>
#include <vector>

namespace quodec {

// Runs one job in the calling process: the command line after the program word, launch token
// first, exactly as main() gets it. Returns the exit code.
using JobRunner = std::function<int(std::vector<std::string> arguments)>;

// Serves probe records on `channel` (see probe_channel.h) until the application closes its end
// or the server gets SIGTERM or SIGINT; then every child still running is killed. The server
// itself stays on one thread and never opens a file named in a record: only the children do.
// Returns the server's exit code.
int runProbeServer(int channel, const JobRunner& runJob);

} // namespace quodec
