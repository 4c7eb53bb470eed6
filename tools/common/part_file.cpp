/*
 * Names the hidden part files and deletes those left behind. The build and the check of a name
 * share one function: a name belongs to an output when building it again from the pid it holds
 * gives the same text. Both removal functions first look at the file through its name, then hand
 * what they saw to removeIfUnlocked, which repeats the checks on an open descriptor under the
 * lock. removeStaleParts goes through a folder for one output and adds an age test, while
 * removeOwnerlessPart takes a single path and asks only for the form of the name.
 */
#include "part_file.h"

#include "name_fit.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string PartSuffix = ".part";
// Bounds the digits read, so that the number fits a long.
constexpr std::size_t MaxPidDigits = 18;

struct Place {
    std::string folder;
    std::string name;
};

// "/a.mp4" gives {"/", "a.mp4"} and "a.mp4" gives {".", "a.mp4"}. A path that ends in a slash
// gives an empty name.
Place splitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The pid of a name of the form ".<anything>.<digits>.part", written as this unit writes it.
std::optional<long> pidOfPartName(const std::string& name) {
    // The shortest name let through has 8 bytes, such as "..7.part". Testing the size first also
    // keeps the start position of the comparison from wrapping below zero.
    if (name.size() < 1 + 2 + PartSuffix.size() || name.front() != '.' ||
        name.compare(name.size() - PartSuffix.size(), PartSuffix.size(), PartSuffix) != 0) {
        return std::nullopt;
    }
    const std::string body = name.substr(0, name.size() - PartSuffix.size());
    const auto dot = body.rfind('.');
    // A dot at 0 is the leading one, as in ".1234.part", where no name stands before the digits.
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string digits = body.substr(dot + 1);
    if (digits.empty() || digits.size() > MaxPidDigits) {
        return std::nullopt;
    }
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    // Turning the number back into text refuses leading zeros: "007" is read as 7, which is
    // written "7".
    if (pid <= 0 || std::to_string(pid) != digits) {
        return std::nullopt;
    }
    return pid;
}

// Inode numbers repeat across file systems, so the device has to match as well.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Folder final {
public:
    explicit Folder(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Removes `name` in the folder when it is still the regular file `seen` and nobody holds its
// lock. The file is opened without following a link or waiting on a pipe, locked, and its
// name removed only while the name still leads to the file locked.
bool removeIfUnlocked(int folder, const std::string& name, const struct stat& seen) {
    const int fd =
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat opened {};
    struct stat named {};
    // The order matters. The first comparison shows that the name was not given to another file
    // between the caller's look and the open. The lock is tried without waiting, so a living owner
    // makes this fail at once. The name is looked up again only under the lock, because the owner
    // may have renamed its finished file in the meantime.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && sameFile(opened, seen) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(named, opened)) {
        removed = ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

// For "clip.mp4" and pid 42 the tail is ".mp4.42.part" and the result ".clip.mp4.42.part". One
// byte of the limit is kept back for the leading dot.
std::string partFileName(const std::string& finalName, long pid) {
    const auto [stem, extension] = name_fit::splitExtension(finalName);
    return "." + name_fit::fitName(stem, extension + "." + std::to_string(pid) + PartSuffix,
                                   name_fit::MaxNameBytes - 1);
}

std::optional<long> partFileOwner(const std::string& path, const std::string& finalName) {
    const std::string name = splitPath(path).name;
    const auto pid = pidOfPartName(name);
    if (!pid || finalName.empty() || partFileName(finalName, *pid) != name) {
        return std::nullopt;
    }
    return pid;
}

int removeStaleParts(const std::string& finalPath, std::chrono::seconds minAge,
                     std::vector<std::string>* removedPaths) {
    const Place place = splitPath(finalPath);
    if (place.name.empty()) {
        return 0;
    }
    const int fd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // On success the listing owns the descriptor and closedir() closes it; on failure it still has
    // to be closed here.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return 0;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // File times follow the wall clock, hence CLOCK_REALTIME. With a minAge of 10 s at second 100
    // the limit is 90: a file last changed at 85 may go, one at 95 stays.
    const std::int64_t oldest =
        nanoseconds(now) - std::chrono::duration_cast<std::chrono::nanoseconds>(minAge).count();
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!partFileOwner(name, place.name)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            nanoseconds(info.st_ctim) < oldest && removeIfUnlocked(fd, name, info)) {
            ++removed;
            if (removedPaths != nullptr) {
                removedPaths->push_back(place.folder + "/" + name);
            }
        }
    }
    ::closedir(listing);
    return removed;
}

bool removeOwnerlessPart(const std::string& partPath) {
    const Place place = splitPath(partPath);
    if (!pidOfPartName(place.name)) {
        return false;
    }
    const Folder folder(place.folder);
    struct stat info {};
    return folder.fd() >= 0 &&
           ::fstatat(folder.fd(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && removeIfUnlocked(folder.fd(), place.name, info);
}
