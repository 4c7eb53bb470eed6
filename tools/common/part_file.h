#pragma once

// Part files: the transcoder writes each output under a hidden name beside it,
// ".<final name>.<pid>.part", and renames it to the final name only once it is whole. The
// owner holds an exclusive flock() on its part for the whole of its life, so a part that can
// be locked is one whose owner has gone (killed, or the machine stopped). Plain C++ and POSIX:
// the application links this too, to tidy up after a child it had to kill.
//
// Nothing here ever removes a file that is not a regular, unlocked part file by its name, and
// a name is removed only while it still names the very file that was checked.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The part file name of `finalName` (a name, not a path) for the process `pid`; the final
// name's stem is shortened by whole UTF-8 characters where the whole would pass 255 bytes.
std::string partFileName(const std::string& finalName, long pid);

// The owner's pid when the last component of `path` is a part file name of `finalName`.
std::optional<long> partFileOwner(const std::string& path, const std::string& finalName);

// Removes the part files of the output `finalPath` that lie beside it and are regular files,
// unlocked, and unchanged for longer than `minAge` (the age covers the moment between another
// run's exclusive create and its lock). Returns how many went; `removedPaths`, when given,
// gets the path of each.
int removeStaleParts(const std::string& finalPath,
                     std::chrono::seconds minAge = std::chrono::seconds(10),
                     std::vector<std::string>* removedPaths = nullptr);

// Removes the one part file `partPath` (of any final name) when it is an unlocked regular
// file, whatever its age: for a caller whose own child, its owner, was just ended. Returns
// whether it went.
bool removeOwnerlessPart(const std::string& partPath);
