#pragma once

#include <QString>
#include <QStringList>

// Where Save As puts the library file of a new user profile: ProfileDir, "/" and the typed
// name. A name is refused, with a message for the user, when it would not stay a plain file
// name inside ProfileDir or would land on one of the program's own files there.
struct LibraryPathResult final {
    QString path;    // set when the name is accepted
    QString refusal; // the message, when it is not

    bool accepted() const { return refusal.isEmpty(); }
};

// name: the typed profile name, trimmed of blanks, without suffix. reservedFileNames: the
// file names of ProfileDir that a profile must never replace (those of UserProfileIni and
// DestinationIni), compared without regard to letter case.
LibraryPathResult libraryPathForName(const QString& profileDir, const QString& name,
                                     const QStringList& reservedFileNames);
