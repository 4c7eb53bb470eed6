/*
 * Connects IniDocument to a file on disk. Reads load and parse the whole file each time, and
 * writing one key means loading, changing the document in memory and saving all of it. Nothing is
 * cached between calls; the path is the only state.
 */
#include "profiles/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

IniFile::IniFile(QString path)
    : path_(std::move(path)) {}

// An empty file gives an empty document, which callers must tell apart from nothing, the sign of a
// failed open.
std::optional<IniDocument> IniFile::load() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return IniDocument::fromBytes(file.readAll());
}

bool IniFile::save(const IniDocument& document, QString* error) const {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    const QByteArray bytes = document.toBytes();
    // commit() runs only after a complete write. Leaving without it makes QSaveFile discard its
    // temporary file, and the old file stays in place.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue,
                            int bufferSize) const {
    const auto document = load();
    const auto found = document ? document->value(section, key) : std::nullopt;
    return cutToBuffer(found.value_or(defaultValue), bufferSize);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    // Tested before the disk is touched, so a refused name does not create a file.
    if (!IniDocument::canStore(section, key, value)) {
        return false;
    }
    IniDocument document;
    if (QFileInfo::exists(path_)) {
        // Never replace a file that could not be read with one holding only the new key.
        auto existing = load();
        if (!existing) {
            return false;
        }
        document = std::move(*existing);
    }
    // The save is skipped when setValue refuses the change.
    return document.setValue(section, key, value) && save(document);
}

QStringList IniFile::sectionNames() const {
    const auto document = load();
    return document ? document->sectionNames() : QStringList();
}

QString cutToBuffer(const QString& text, int bufferSize) {
    // A buffer of one has room for the terminator alone. The check also keeps a negative length
    // away from left(), which would return the whole text.
    if (bufferSize <= 1) {
        return {};
    }
    // A buffer of 4 keeps 3 units, or 2 when the third would be the first half of a surrogate
    // pair.
    qsizetype size = qMin<qsizetype>(text.size(), bufferSize - 1);
    // Never keep half of a character that needs two UTF-16 units.
    if (size > 0 && size < text.size() && text.at(size - 1).isHighSurrogate()) {
        --size;
    }
    return text.left(size);
}
