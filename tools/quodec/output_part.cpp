/*
 * Writes an output into a part file beside its destination and gives it the final name only once
 * it is complete. create() opens the folder, then makes and locks the part; the caller writes
 * through fd() and then calls publish(), which syncs the file, places it and syncs the folder.
 * Placing and removing work relative to the folder descriptor, so they stay in that folder even if
 * its path changes meaning. published_ and partName_ together decide whether discard(), run after
 * a failed publish() and by the destructor, still has a part to remove.
 */
#include "output_part.h"

#include "part_file.h"
#include "report_text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quodec {

namespace {

// A bound on the names tried under a clash rule; no real folder holds that many clashes.
constexpr int MaxRenames = 10000;

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The error number is passed in, not read from errno here, because building the strings may change
// errno.
std::string systemText(const std::string& what, const std::string& path, int errnum) {
    return what + " " + quoted(path) + ": " + std::strerror(errnum);
}

// Inode numbers are unique only within one device, so both fields must match.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A sync the file system cannot do (EINVAL: it keeps nothing to write) is no failure.
int syncError(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL) {
        return 0;
    }
    return errno;
}

// The kernel checks and renames in one step: a taken name gives -1 with EEXIST, and nothing is
// overwritten.
int renameNoReplace(int folder, const char* from, const char* to) {
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

// A taken name fails with EEXIST. After success the file has two names, so the caller still has to
// remove the old one.
int linkInFolder(int folder, const char* from, const char* to) {
    return ::linkat(folder, from, folder, to, 0);
}

} // namespace

OutputPart::PlaceCalls OutputPart::systemCalls() {
    return {renameNoReplace, linkInFolder};
}

std::unique_ptr<OutputPart> OutputPart::create(const std::string& finalPath, std::string& error,
                                               PlaceCalls calls) {
    // The constructor is private, so std::make_unique cannot be used. From here on, an early
    // return lets the destructor close whatever was opened.
    std::unique_ptr<OutputPart> part(new OutputPart);
    part->calls_ = calls;
    // "out/a.mkv" gives prefix "out/", folder "out" and name "a.mkv". "/a.mkv" needs the special
    // case, as the text before its slash is empty. "a.mkv" has an empty prefix and uses the folder
    // ".".
    const auto slash = finalPath.rfind('/');
    if (slash != std::string::npos) {
        part->prefix_ = finalPath.substr(0, slash + 1);
        part->folder_ = slash == 0 ? "/" : finalPath.substr(0, slash);
    } else {
        part->folder_ = ".";
    }
    part->finalName_ = finalPath.substr(part->prefix_.size());
    const std::string& name = part->finalName_;
    // A path such as "out/" or "out/.." names a folder, so it is refused before anything is
    // opened; EISDIR only supplies the message text.
    if (name.empty() || name == "." || name == "..") {
        error = systemText("Unable to create the output file", finalPath, EISDIR);
        return nullptr;
    }
    part->folderFd_ = ::open(part->folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (part->folderFd_ < 0) {
        // Saved first, since the calls that build the message may overwrite errno.
        const int e = errno;
        error = part->faultLine(e, systemText("Unable to create the output file", finalPath, e));
        return nullptr;
    }
    removeStaleParts(finalPath);

    part->partName_ = partFileName(name, static_cast<long>(::getpid()));
    part->path_ = part->prefix_ + part->partName_;
    int e = 0;
    // The second attempt is for a leftover with the same name: EEXIST, the leftover removed, then
    // one more create. Other errors, or a leftover that cannot be removed, end the loop with the
    // cause in e.
    for (int attempt = 0; attempt < 2; ++attempt) {
        part->fd_ = ::openat(part->folderFd_, part->partName_.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (part->fd_ >= 0) {
            break;
        }
        e = errno;
        // A part of this very pid is one whose owner has gone: pids of live processes differ.
        if (e != EEXIST || !removeOwnerlessPart(part->path_)) {
            break;
        }
    }
    if (part->fd_ < 0) {
        part->partName_.clear(); // not ours: never to be removed
        error = part->faultLine(e, systemText("Unable to create the output file", finalPath, e));
        return nullptr;
    }
    // A signal may interrupt the wait, so EINTR tries again. The lock belongs to the open file, so
    // fd_ must stay open for as long as the part is in use.
    while (::flock(part->fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            e = errno;
            error = systemText("Unable to lock the output file", part->path_, e);
            return nullptr; // the destructor removes the part
        }
    }
    return part;
}

OutputPart::~OutputPart() {
    // Must come before the closes: discard() compares the part with fd_ and unlinks through
    // folderFd_.
    discard();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

// Wraps publishUnder() to time it, failures included, and to remove the part on every failure path
// in one place.
bool OutputPart::publish(bool replace, ClashRule clash, const std::string& inputPath,
                         std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = publishUnder(replace, clash, inputPath, error);
    publishMilliseconds_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        discard();
    }
    return ok;
}

bool OutputPart::publishUnder(bool replace, ClashRule clash, const std::string& inputPath,
                              std::string& error) {
    const std::string finalPath = prefix_ + finalName_;
    // A failed publish() ends in discard(), which clears partName_, so a second call stops here.
    if (fd_ < 0 || partName_.empty()) {
        error = "Unable to write " + quoted(finalPath) + ": the output was not made";
        return false;
    }
    // The data is synced before the rename, so that after a crash the final name does not lead to
    // a file whose contents never reached the disk.
    if (const int e = sync_ ? syncError(fd_) : 0) {
        error = faultLine(e, systemText("Unable to write", finalPath, e));
        return false;
    }
    std::string name = finalName_;
    if (replace) {
        struct stat input {};
        struct stat there {};
        // Both lookups follow symbolic links, so a link at the final name that leads to the input
        // counts as the input too. If either lookup fails, for instance because the name is free,
        // the rename goes ahead.
        if (!inputPath.empty() && ::stat(inputPath.c_str(), &input) == 0 &&
            ::fstatat(folderFd_, name.c_str(), &there, 0) == 0 && sameFile(input, there)) {
            error = "Unable to write " + quoted(finalPath) + ": it is the input file";
            return false;
        }
        // The rename swaps the file in one step, so a reader finds either the old file or the
        // whole new one.
        if (::renameat(folderFd_, partName_.c_str(), folderFd_, name.c_str()) != 0) {
            const int e = errno;
            error = e == EISDIR ? systemText("Unable to create the output file", finalPath, e)
                                : faultLine(e, systemText("Unable to write", finalPath, e));
            return false;
        }
    } else {
        ClashNames names(finalName_, clash, nameRoomBelow(prefix_));
        // The requested name is tried first, and another is asked for only after EEXIST. Placing
        // directly, without looking first, leaves no gap in which another process could take the
        // name. With MaxRenames at 10000, at most 10001 names are tried.
        for (int renames = 0;; ++renames) {
            const int e = placeWithoutReplacing(name);
            if (e == 0) {
                break;
            }
            if (e != EEXIST) {
                error = faultLine(e, systemText("Unable to write", prefix_ + name, e));
                return false;
            }
            if (clash == ClashRule::None) {
                error = alreadyExistsLine(prefix_ + name);
                return false;
            }
            const std::string next = renames < MaxRenames ? names.next() : std::string();
            if (next.empty()) {
                error = "Unable to write " + quoted(prefix_ + name) +
                        ": the file already exists and no free name was found beside it";
                return false;
            }
            name = next;
        }
    }
    published_ = true;
    publishedPath_ = prefix_ + name;
    // The file's own sync does not cover its directory entry; syncing the folder makes the new
    // name last.
    if (const int e = sync_ ? syncError(folderFd_) : 0) {
        // Its name may not last: the run fails, and leaves nothing under the name.
        unlinkIfSame(name, fd_);
        published_ = false;
        error = faultLine(e, systemText("Unable to write", publishedPath_, e));
        return false;
    }
    return true;
}

// The rename that never replaces; where the file system lacks it, a hard link and the part's
// name removed; where it has no hard links either, the name claimed by an exclusive create
// and the part renamed over that claim.
int OutputPart::placeWithoutReplacing(const std::string& name) {
    // method_ keeps the last choice, so later names in the clash loop do not repeat a call the
    // file system lacks. EINVAL and ENOSYS mean no support; other errors, EEXIST among them, are
    // real answers and go back to the caller.
    if (method_ == Method::RenameNoReplace) {
        if (calls_.renameNoReplace(folderFd_, partName_.c_str(), name.c_str()) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        method_ = Method::Link;
    }
    if (method_ == Method::Link) {
        if (calls_.link(folderFd_, partName_.c_str(), name.c_str()) == 0) {
            // Both names now lead to the same file, so this removes only the part's name and the
            // data stays.
            unlinkIfSame(partName_, fd_);
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
            return errno;
        }
        method_ = Method::Claim;
    }
    return claimAndRename(name);
}

// The exclusive create succeeds only on a free name and leaves an empty file there, which the
// rename then replaces.
int OutputPart::claimAndRename(const std::string& name) {
    const int claim =
        ::openat(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        return errno;
    }
    int e = 0;
    if (::renameat(folderFd_, partName_.c_str(), folderFd_, name.c_str()) != 0) {
        e = errno;
        // Compared with claim and not fd_, because after a failed rename the name still leads to
        // the empty file. That is why claim is closed only afterwards.
        unlinkIfSame(name, claim);
    }
    ::close(claim);
    return e;
}

// While fd is open its inode number cannot be reused, so a match means the very same file.
// Symbolic links are not followed: a link to the file does not count as the file.
bool OutputPart::unlinkIfSame(const std::string& name, int fd) {
    struct stat mine {};
    struct stat named {};
    return ::fstat(fd, &mine) == 0 &&
           ::fstatat(folderFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(mine, named) && ::unlinkat(folderFd_, name.c_str(), 0) == 0;
}

void OutputPart::discard() {
    if (!published_ && fd_ >= 0 && !partName_.empty()) {
        unlinkIfSame(partName_, fd_);
        // Cleared even if nothing was unlinked, so a repeated call does nothing.
        partName_.clear();
    }
}

std::string OutputPart::faultLine(int errnum, const std::string& fallback) const {
    return destinationFaultLine(folder_, errnum).value_or(fallback);
}

} // namespace quodec
