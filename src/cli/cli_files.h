#pragma once

// The files a command line names, its folders searched for video files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// A named file that cannot be converted, and why.
struct RefusedFile {
    QString path;
    QString problem;
};

// The files named, folders searched for video files (in name order, links followed, each
// folder once), each as the system named it: a name that is not UTF-8 is reached through a
// link below `aliasFolder`, as the window does. `raw` holds the arguments' own bytes.
QStringList collectFiles(const QList<QByteArray>& raw, const QStringList& named,
                         const QString& aliasFolder, std::vector<RefusedFile>& refused);
