#pragma once

#include <QString>
#include <QStringList>

// What Save As needs to know to judge a typed name.
struct SaveAsContext final {
    QStringList profileList; // the settings dialog's list, built-in names first
    QString baseName;        // the profile the new one is based on
    QString profileDir;      // where library files go
    QString userProfileIni;
    QStringList reservedFileNames; // files of ProfileDir a profile must never replace
};

// The verdict on a typed name, and where a profile of that name is written.
struct SaveAsName final {
    enum class Outcome {
        Empty,   // nothing typed: the save ends without a word
        BuiltIn, // the name of a built-in profile: refused, the name is asked again
        Refused, // a name no profile can carry: refused, the name is asked again
        Accepted,
    };
    Outcome outcome = Outcome::Empty;
    QString refusal;     // the message for BuiltIn and Refused
    QString section;     // the full profile name: the existing profile's own, when it exists
    QString libraryPath; // the library file to write
    // The list position of the user profile that this name saves over (its name matches
    // ignoring letter case), or -1 for a new profile.
    int existingPosition = -1;
    // Something would be replaced: the user profile, or a library file of that name.
    bool replaces = false;
};

// Judges the name typed in the Save As dialog. The full profile name is the trimmed name,
// one blank and the base profile's suffix from its first "(*.". A name that matches a user
// profile ignoring letter case is that profile: its section and its library file are reused.
SaveAsName checkSaveAsName(const QString& typedName, const SaveAsContext& context);

inline const QString BuiltInProfileRefusal =
    QStringLiteral("Default profile can't be overwritten, please use another name.");
