#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QUrl;

// The bytes of a local file URL's path, percent-decoded without assuming any encoding.
QByteArray localPathBytes(const QUrl& url);

// A path to the file at `path` (raw bytes) that the rest of the program can use. Qt names
// files in UTF-8 only, so a path that is not valid UTF-8 is reached through a symbolic link
// made below `aliasFolder`, whose name shows each unreadable byte as U+FFFD; the same file
// always gets the same link. Without an alias folder, or when the link cannot be made, the
// name as Qt decodes it.
QString usableLocalPath(const QByteArray& path, const QString& aliasFolder);

// The files named on a command line, as the system gave them (bytes), made absolute against
// `currentFolder`; what is not a file stays, for the adding to refuse with its reason. A name that
// is not UTF-8 is reached as a dropped one is, through a link below `aliasFolder`.
QStringList commandLineFiles(const QList<QByteArray>& arguments, const QByteArray& currentFolder,
                             const QString& aliasFolder);

// Why a path named as a source cannot be one, in a few plain words ("no such file", "not a
// regular file", "too many levels of symbolic links", ...); empty for a regular file (links
// followed). Only looks: a FIFO or a device is never opened.
QString sourceFileProblem(const QString& path);
