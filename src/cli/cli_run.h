#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Runs the command-line face to its end and returns the exit status: 0 all converted, 1 some
// failed, 2 bad usage, 130 / 143 when SIGINT / SIGTERM stopped it. `arguments` are the
// bytes after the program word, as the system gave them. Needs a QCoreApplication, never a
// display; prints to standard output and standard error.
int runCommandLine(const QList<QByteArray>& arguments, const QString& exeDir, const QString& home);
