#pragma once

// Everything the transcoder prints goes to standard error through here, so that library
// messages and the tool's own lines never interleave mid-line and a successful run never shows
// a failure word.

#include <string>

namespace quodec::console {

// Routes the media libraries' log through the tool: warnings and errors only, failure words
// reworded, and no more than a screenful per run.
void installLibraryLog();

// An information line; failure words in it are reworded.
void info(const std::string& line);

// The line that reports why the run fails; printed as it is.
void failure(const std::string& line);

// A line printed exactly as given; the caller answers for what it holds.
void exact(const std::string& line);

// A progress line that ends in a carriage return (the next line overwrites it).
void progress(const std::string& line);

// Ends a pending progress line with a line feed.
void endProgress();

} // namespace quodec::console
