#pragma once

#include <QString>

class QFileDevice;

// Checks made before work that needs a tool or the user's data folder, so that a missing
// tool or a folder that cannot be written is told once, in words the user can act on,
// instead of failing every file on its own with a message that hides the cause.

// Why the tool `program` (a ToolName) cannot be started from ExeDir: missing, not a file, or
// not executable; empty when it can be.
QString toolProblem(const QString& exeDir, const QString& program);

// Why files cannot be written in the user's data folder (the probe's scratch file goes
// there): a small file is made, filled and removed, so a full disk shows as well as a
// read-only or missing folder; empty when it can be written.
QString dataFolderProblem(const QString& folder);

// The writing part of the folder check, on a file already open for writing: the reason a
// write of a few kilobytes fails, or empty.
QString fillProblem(QFileDevice& file);
