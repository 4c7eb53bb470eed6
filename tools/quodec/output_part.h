#pragma once

// The hidden part file an output is written into (see part_file.h), held open and locked for
// the whole run, and its publication under the final name once the output is whole: synced,
// renamed (over an old file only with -y, at that very moment; else never over anything, the
// next free name taken with -clash), the folder synced. Until then nothing stands under the
// final name; a part not published is removed through the file this run created, never by a
// name alone. Plain POSIX, so that it is tested without media.

#include "clash_names.h"

#include <memory>
#include <string>

namespace quodec {

class OutputPart final {
public:
    // The calls that put the part under a name without replacing what is there, each with
    // the system's return value and errno; tests stand in for file systems that lack them.
    struct PlaceCalls {
        int (*renameNoReplace)(int folder, const char* from, const char* to);
        int (*link)(int folder, const char* from, const char* to);
    };
    static PlaceCalls systemCalls();

    // Removes stale parts of `finalPath`, then creates this process's part beside it
    // (O_EXCL, mode 0666 less the umask) and locks it. Nothing on failure, with `error` set.
    static std::unique_ptr<OutputPart> create(const std::string& finalPath, std::string& error,
                                              PlaceCalls calls = systemCalls());
    ~OutputPart();
    OutputPart(const OutputPart&) = delete;
    OutputPart& operator=(const OutputPart&) = delete;

    int fd() const { return fd_; }
    // The part's path: the final path's folder part with the part's name.
    const std::string& path() const { return path_; }
    // The destination folder as messages name it.
    const std::string& folder() const { return folder_; }

    // Syncs the part, puts it under its final name and syncs the folder. With `replace`, an
    // old file of that name is replaced (never a folder, nor the file at `inputPath`);
    // without it a taken name fails, or with a clash rule the next free name is taken. On
    // failure the part is removed and `error` set.
    bool publish(bool replace, ClashRule clash, const std::string& inputPath, std::string& error);
    // Without it, publication does not wait for the disk (a scratch file nobody keeps).
    void setSync(bool sync) { sync_ = sync; }
    bool published() const { return published_; }
    // The path the output was published under (its name may differ from the one asked for).
    const std::string& publishedPath() const { return publishedPath_; }
    // The time the sync, the renaming and the folder's sync took.
    double publishMilliseconds() const { return publishMilliseconds_; }

    // Removes the part, as long as its name still leads to the file this run created. Does
    // nothing once it is published.
    void discard();

    // The line for a system error `errnum` met while making the output: the destination's
    // faults (full, gone, read-only ...) told plainly, else `fallback`.
    std::string faultLine(int errnum, const std::string& fallback) const;

private:
    OutputPart() = default;
    // Places the part under `name` without replacing anything: 0, or the errno (EEXIST when
    // the name is taken).
    int placeWithoutReplacing(const std::string& name);
    int claimAndRename(const std::string& name);
    bool publishUnder(bool replace, ClashRule clash, const std::string& inputPath,
                      std::string& error);
    // Removes `name` in the folder while it leads to the file behind `fd`.
    bool unlinkIfSame(const std::string& name, int fd);

    enum class Method { RenameNoReplace, Link, Claim };

    PlaceCalls calls_{};
    Method method_ = Method::RenameNoReplace;
    int folderFd_ = -1;
    int fd_ = -1;
    std::string prefix_; // the final path up to and with its last slash
    std::string folder_;
    std::string finalName_;
    std::string partName_;
    std::string path_;
    bool published_ = false;
    bool sync_ = true;
    std::string publishedPath_;
    double publishMilliseconds_ = 0.0;
};

} // namespace quodec
