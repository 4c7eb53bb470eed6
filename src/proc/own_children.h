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

// Ends them politely and returns at once: SIGTERM to each now, SIGKILL from a timer for any
// still there after `graceMs`. True when something matched.
bool end(const QString& program, int graceMs = 2000);

// Whether any child of any program has not ended yet.
bool anyRunning();

} // namespace OwnChildren
