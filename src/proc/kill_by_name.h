#pragma once

#include <QString>

#include <sys/types.h>
#include <vector>

// Ending stray tool processes by their executable. Only the exact file counts: a program of
// the same name in another folder, another user's process and the calling process are never
// touched.

// The current user's processes, other than this one, whose executable is the file at
// `executablePath` (symbolic links resolved; a binary replaced while it runs still counts).
std::vector<pid_t> FindToolProcesses(const QString& executablePath);

// Ends those processes politely: SIGTERM to each, at most `graceMs` for them to go, then
// SIGKILL for any that is still there. True when something matched and all of it has gone.
bool KillProcessByName(const QString& executablePath, int graceMs = 2000);

// True when the target of a process's `exe` link (as read) is the file `wantedPath`.
bool executableMatches(const QString& linkTarget, const QString& wantedPath);
