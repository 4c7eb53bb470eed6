#pragma once

#include <QString>

#include <sys/types.h>
#include <vector>

// The tool processes this instance started, so that ending "the transcoder" or "the player"
// never reaches a process of another instance, of a command-line conversion or of a bench
// that runs the same executable. Each child is held by a pidfd where the kernel gives one,
// so a process number taken over by another program after the child has gone is never
// signalled. Used from one thread.
namespace OwnChildren {

// A child started under its program word; forgotten again by remove() once it has been
// reaped.
void add(const QString& program, pid_t pid);
void remove(pid_t pid);

// The children of that program that have not ended yet.
std::vector<pid_t> running(const QString& program);

// Ends them politely: SIGTERM to each, at most `graceMs` for them to go, then SIGKILL for any
// still there. True when something matched and all of it has gone.
bool end(const QString& program, int graceMs = 2000);

} // namespace OwnChildren
