#pragma once

#include <QString>
#include <QStringList>

// The folders the user has used, sorted without regard to letter case. Adding a folder that
// is already there in any letter case changes nothing, so the first spelling stays. Folders
// are kept cleaned ("." and ".." resolved, no doubled or trailing "/"). There is no size
// limit and nothing is ever removed.
class DestinationHistory final {
public:
    // False when an equal entry was already there (or the text is empty).
    bool add(const QString& typed);
    const QStringList& entries() const { return entries_; }

    // Adds every line of the file (CRLF or LF line ends; the last line needs none; empty lines
    // are skipped). False when the file cannot be read.
    bool loadFrom(const QString& path);
    // Replaces the file with one folder per line, each ended by CRLF, atomically; creates it
    // when missing. The system's reason of a failure goes to error.
    bool saveTo(const QString& path, QString* error = nullptr) const;

private:
    QStringList entries_;
};

// Start-up: creates DestinationIni empty when it is missing (silently skipped when it cannot
// be), loads it when it exists, then adds the destination shown at start.
DestinationHistory loadDestinationHistory(const QString& destinationIni,
                                          const QString& startDestination);
