#pragma once

#include <QString>

// Ends every process of the current user whose executable matches `exeName`: the file-name
// part of its executable path, or the whole path, compared without regard to ASCII letter
// case. The calling process is always spared. Returns the result of the last termination
// attempt, or false when nothing matched.
bool KillProcessByName(const QString& exeName);

// The comparison on its own, for one executable path.
bool executableMatches(const QString& executablePath, const QString& exeName);
