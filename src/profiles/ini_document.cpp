/*
 * Splits INI bytes into lines, each paired with its own line end, and answers lookups by scanning
 * those lines again; there is no index to keep in step. The helpers at the top classify a single
 * line as a header, a key line or neither, and lookups and edits both rely on them. A lookup finds
 * the section's range first and then the key inside it, with a missing section or key reported as
 * nothing. setValue changes one line or inserts new ones, and toBytes joins the lines again.
 */
#include "profiles/ini_document.h"

#include <algorithm>

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Names compare as text: the file's bytes read as UTF-8, letter case ignored.
bool sameName(const QByteArray& stored, const QString& wanted) {
    return QString::compare(QString::fromUtf8(stored), wanted, Qt::CaseInsensitive) == 0;
}

// Only space and tab count as blanks, so a stray CR inside a line stays part of its name or value.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    // For a text of nothing but blanks this loop runs to the end, the next one stops at once, and
    // the result is empty.
    while (from < to && isBlank(text.at(from))) {
        ++from;
    }
    while (to > from && isBlank(text.at(to - 1))) {
        --to;
    }
    return text.mid(from, to - from);
}

// Goes through the byte version so that names passed in lose exactly the same blanks as names in
// the file; QString::trimmed() would also remove other white space.
QString trimBlanks(const QString& text) {
    return QString::fromUtf8(trimBlanks(text.toUtf8()));
}

// "[name]" with anything after the last "]" ignored. The syntax is all ASCII, so it reads the
// same on the bytes as on the text, whatever the encoding of the name.
std::optional<QByteArray> sectionOfLine(const QByteArray& line) {
    const QByteArray trimmed = trimBlanks(line);
    if (!trimmed.startsWith('[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.lastIndexOf(']');
    // The text starts with "[", so this catches a line without any "]". keyOfLine refuses such a
    // line too, so "[name" neither ends a section nor counts as a key.
    if (close < 1) {
        return std::nullopt;
    }
    // "[]" gives an empty name, not nothing: it is still a header and ends the section before it.
    return trimBlanks(trimmed.mid(1, close - 1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> keyOfLine(const QByteArray& line) {
    const QByteArray trimmed = trimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('[')) {
        return std::nullopt;
    }
    const qsizetype equals = trimmed.indexOf('=');
    // A line starting with "=" has no key. Past this check the key is never empty, as the trimmed
    // line starts with a non-blank.
    if (equals <= 0) {
        return std::nullopt;
    }
    // The first "=" divides the line: "a = b=c" gives the key "a" and the value "b=c".
    KeyLine result{trimBlanks(trimmed.left(equals)), trimBlanks(trimmed.mid(equals + 1))};
    const QByteArray& v = result.value;
    // The size check keeps a lone quote from counting as both ends of a pair. One pair is dropped,
    // so ""x"" is read as "x" with its inner quotes kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        result.value = v.mid(1, v.size() - 2);
    }
    return result;
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Blanks at either end or enclosing quotes would be lost on reading, so such a value is
// written between double quotes.
QString encodeValue(const QString& value) {
    // A value that already has quotes at both ends needs a second pair, because keyOfLine strips
    // one: 'a' is stored as "'a'" and read back as 'a'.
    const bool quoted = value.size() >= 2 &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                        value.back() == value.front();
    if (trimBlanks(value) != value || quoted) {
        return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray& bytes) {
    IniDocument document;
    QByteArray text = bytes;
    // The mark has to go before the lines are split, or a header on the first line would not start
    // with "[". The flag lets toBytes put it back.
    if (text.startsWith(ByteOrderMark)) {
        document.byteOrderMark_ = true;
        text.remove(0, ByteOrderMark.size());
    }
    // The first line end sets the style for lines added later; a text without any LF keeps the
    // CRLF default.
    const qsizetype firstBreak = text.indexOf('\n');
    if (firstBreak >= 0) {
        const bool crlf = firstBreak > 0 && text.at(firstBreak - 1) == '\r';
        document.lineEnd_ = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    }
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype lineFeed = text.indexOf('\n', from);
        if (lineFeed < 0) {
            // A file cut right after the CR of a CRLF: that CR is the line's end, not part of
            // its value, or the value would change once a line is added after it.
            const bool cutCrlf = text.endsWith('\r');
            const qsizetype endAt = cutCrlf ? text.size() - 1 : text.size();
            document.lines_.append({text.mid(from, endAt - from), text.mid(endAt)});
            break;
        }
        const bool crlf = lineFeed > from && text.at(lineFeed - 1) == '\r';
        const qsizetype endAt = crlf ? lineFeed - 1 : lineFeed;
        // For "a=1\r\n" at the start, lineFeed is 4 and endAt is 3: the text is the first three
        // bytes and the end is the two from 3 on.
        document.lines_.append(
            {text.mid(from, endAt - from), text.mid(endAt, lineFeed + 1 - endAt)});
        // After a final LF this equals the size and the loop ends, so no empty extra line is
        // recorded.
        from = lineFeed + 1;
    }
    return document;
}

QByteArray IniDocument::toBytes() const {
    QByteArray bytes;
    if (byteOrderMark_) {
        bytes += ByteOrderMark;
    }
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_.at(i);
        bytes += line.text;
        // A last line without a line end gets one when a line was added after it; one cut
        // after its CR gets its LF.
        const bool last = i + 1 == lines_.size();
        // Without added lines this branch takes every line, which is what gives the input back
        // byte for byte.
        if (last || line.end.endsWith('\n')) {
            bytes += line.end;
        } else {
            bytes += line.end.isEmpty() ? lineEnd_ : QByteArrayLiteral("\r\n");
        }
    }
    return bytes;
}

std::optional<IniDocument::Range> IniDocument::findSection(const QString& section) const {
    const QString wanted = trimBlanks(section);
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionOfLine(lines_.at(i).text);
        if (!name || !sameName(*name, wanted)) {
            continue;
        }
        // The section runs to the end of the text unless another header follows. A header of the
        // same name ends it as well, so repeated sections are not merged.
        Range range{i, static_cast<int>(lines_.size())};
        for (int j = i + 1; j < lines_.size(); ++j) {
            if (sectionOfLine(lines_.at(j).text)) {
                range.end = j;
                break;
            }
        }
        return range;
    }
    return std::nullopt;
}

// Returns an index into lines_, or -1. The range must come from findSection with no line inserted
// since, as an insertion shifts the lines behind it.
int IniDocument::findKey(const Range& range, const QString& key) const {
    const QString wanted = trimBlanks(key);
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto line = keyOfLine(lines_.at(i).text);
        if (line && sameName(line->key, wanted)) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const auto range = findSection(section);
    if (!range) {
        return std::nullopt;
    }
    const int line = findKey(*range, key);
    if (line < 0) {
        return std::nullopt;
    }
    // The dereference holds because findKey only returns lines that keyOfLine could parse.
    return QString::fromUtf8(keyOfLine(lines_.at(line).text)->value);
}

// Must fold names just as sectionValues does, or lookups in its result would miss.
QString IniDocument::foldedName(const QString& key) {
    return trimBlanks(key).toCaseFolded();
}

std::optional<QHash<QString, QString>> IniDocument::sectionValues(const QString& section) const {
    const auto range = findSection(section);
    if (!range) {
        return std::nullopt;
    }
    QHash<QString, QString> values;
    for (int i = range->header + 1; i < range->end; ++i) {
        const auto line = keyOfLine(lines_.at(i).text);
        if (!line) {
            continue;
        }
        const QString name = QString::fromUtf8(line->key).toCaseFolded();
        // The first of two equal keys wins, matching findKey, which stops at the first hit.
        if (!values.contains(name)) {
            values.insert(name, QString::fromUtf8(line->value));
        }
    }
    return values;
}

bool IniDocument::canStore(const QString& section, const QString& key, const QString& value) {
    const QString name = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (name.isEmpty() || hasLineBreak(name) || name.contains(QLatin1Char(']'))) {
        return false;
    }
    // Each refused form would be read back as something else: key "a=b" with value "c" would
    // become key "a" with value "b=c", while a leading ";" or "[" would stop the line from being a
    // key at all.
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(QLatin1Char('=')) ||
        keyName.startsWith(QLatin1Char(';')) || keyName.startsWith(QLatin1Char('['))) {
        return false;
    }
    // Blanks and quotes in a value are no obstacle, since encodeValue protects them.
    return !hasLineBreak(value);
}

// An index equal to the line count appends. Line indexes and ranges at or behind the insertion
// point are out of date afterwards.
void IniDocument::insertLine(int at, const QString& text) {
    lines_.insert(at, {text.toUtf8(), lineEnd_});
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    // Checked before the first change, so a refusal leaves the document as it was.
    if (!canStore(section, key, value)) {
        return false;
    }
    const QString keyName = trimBlanks(key);
    const auto range = findSection(section);
    if (!range) {
        // Sets a new section apart with one empty line, unless the document is empty or already
        // ends in a blank line.
        if (!lines_.isEmpty() && !trimBlanks(lines_.last().text).isEmpty()) {
            insertLine(static_cast<int>(lines_.size()), QString());
        }
        insertLine(static_cast<int>(lines_.size()),
                   QLatin1Char('[') + trimBlanks(section) + QLatin1Char(']'));
        insertLine(static_cast<int>(lines_.size()),
                   keyName + QLatin1Char('=') + encodeValue(value));
        return true;
    }
    const int existing = findKey(*range, keyName);
    if (existing >= 0) {
        // The key keeps the spelling (and the bytes) it has in the file; the line its end.
        Line& line = lines_[existing];
        // Blanks around the key and the "=" are not kept: "  Key = 1" set to 2 becomes "Key=2".
        line.text = keyOfLine(line.text)->key + '=' + encodeValue(value).toUtf8();
        return true;
    }
    // After the section's last non-empty line, so a blank line before the next section stays.
    int insertAt = range->header + 1;
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, the search
    // stops at 1 and the new key goes in at 2. Comments count as non-empty; a section with nothing
    // but blank lines takes the key right below its header.
    for (int i = range->end - 1; i > range->header; --i) {
        if (!trimBlanks(lines_.at(i).text).isEmpty()) {
            insertAt = i + 1;
            break;
        }
    }
    insertLine(insertAt, keyName + QLatin1Char('=') + encodeValue(value));
    return true;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const Line& line : lines_) {
        const auto name = sectionOfLine(line.text);
        if (!name) {
            continue;
        }
        const QString text = QString::fromUtf8(*name);
        // Ignores letter case as findSection does, so "[A]" and a later "[a]" yield one name, in
        // the first spelling.
        const bool seen = std::any_of(names.cbegin(), names.cend(), [&](const QString& n) {
            return QString::compare(n, text, Qt::CaseInsensitive) == 0;
        });
        if (!seen) {
            names.append(text);
        }
    }
    return names;
}
