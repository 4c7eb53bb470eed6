#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The text of one INI file, kept line by line as the bytes it was read with, so that a write
// changes only the line it must and every other line (a name in another encoding, a comment,
// its own line end) is written back byte for byte. Names and values are read as UTF-8.
// Section and key names compare without regard to letter case; when a section name stands
// twice, only its first occurrence is read or written, as the classic private-profile calls do.
class IniDocument final {
public:
    IniDocument() = default;

    // Accepts CRLF or LF line ends and an optional UTF-8 byte-order mark.
    static IniDocument fromBytes(const QByteArray& bytes);
    // The lines as they were read, with their own line ends and the byte-order mark; a line
    // added ends like the file's first line (CRLF for a new file).
    QByteArray toBytes() const;

    // The value with blanks around it removed and one pair of enclosing quotes dropped;
    // nothing when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the value where it stands; a new key goes to the end of its section, a new
    // section to the end of the text. False, and nothing changed, for a name or value that
    // an INI line cannot hold (line breaks, "]" in a section name, "=" in a key ...).
    bool setValue(const QString& section, const QString& key, const QString& value);

    // Every key of the section with its value as value() reads it (the first of a key that
    // stands twice), under its folded name. One pass over the lines, for readers that look up
    // many keys of one section; nothing when the section is missing.
    std::optional<QHash<QString, QString>> sectionValues(const QString& section) const;
    // A key name as sectionValues() files it.
    static QString foldedName(const QString& key);

    // Section names in the order they stand, each name once.
    QStringList sectionNames() const;

    static bool canStore(const QString& section, const QString& key, const QString& value);

private:
    struct Range {
        int header = -1; // line of "[section]"
        int end = -1;    // first line after the section
    };
    struct Line {
        QByteArray text; // without its line end
        QByteArray end;  // "\r\n", "\n", or for a last line "\r" (cut after it) or nothing
    };
    std::optional<Range> findSection(const QString& section) const;
    int findKey(const Range& range, const QString& key) const;
    void insertLine(int at, const QString& text);

    QList<Line> lines_;
    QByteArray lineEnd_ = QByteArrayLiteral("\r\n");
    bool byteOrderMark_ = false;
};
