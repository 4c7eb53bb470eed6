#pragma once

#include "profiles/ini_document.h"

#include <QString>
#include <QStringList>

#include <optional>

// One INI file on disk with the private-profile semantics the profile store relies on. Every
// read opens the file again, so a change made by another writer is seen at once. Every write
// goes to a temporary file that is then renamed over the old one, so a crash never leaves half
// a file behind.
class IniFile final {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // The value of the key, or the default when the file, the section or the key is missing;
    // either is cut to bufferSize - 1 characters, as a read into a buffer of that size is.
    QString readString(const QString& section, const QString& key, const QString& defaultValue,
                       int bufferSize) const;

    // Writes one key; the first write creates the file. False when the file exists but cannot
    // be read, cannot be written, or the name or value cannot be stored in an INI line.
    bool writeString(const QString& section, const QString& key, const QString& value) const;

    // Section names in file order, each once; empty for a missing file.
    QStringList sectionNames() const;

    // The whole text; nothing when the file is missing or unreadable.
    std::optional<IniDocument> load() const;
    // Replaces the file with the document, atomically. The reason of a failure goes to error.
    bool save(const IniDocument& document, QString* error = nullptr) const;

private:
    QString path_;
};

// A text cut as a read into a buffer of the given size would cut it (size less one).
QString cutToBuffer(const QString& text, int bufferSize);
