#pragma once

#include <QString>

// The default destination: the user's home folder followed by "/TOVU".
QString defaultDestinationFor(const QString& homeFolder);

// A destination text as a path: an absolute text as it is, any other text as a folder below
// UserDataDir.
QString resolveDestination(const QString& text, const QString& userDataDir);

// Whether the text (resolved as above) names an existing folder.
bool namesExistingFolder(const QString& text, const QString& userDataDir);

// Whether the first folder of an absolute path ("/media" of "/media/usb/films") exists; the
// root alone always does.
bool topLevelFolderExists(const QString& absolutePath);

// The destination check, run before output paths are built from the text. Returns the text
// to use: the text itself when it names an existing folder (made absolute when it was
// relative); the default destination or a folder directly below an existing part of it,
// created one level deep; UserDataDir for anything else or when creating fails. Nothing is
// shown to the user.
QString checkDestination(const QString& text, const QString& defaultDestination,
                         const QString& userDataDir);
