#include "profiles/ini_document.h"

#include <algorithm>

namespace {

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from))) {
        ++from;
    }
    while (to > from && isBlank(text.at(to - 1))) {
        --to;
    }
    return text.mid(from, to - from);
}

// "[name]" with anything after the last "]" ignored.
std::optional<QString> sectionOfLine(const QString& line) {
    const QString trimmed = trimBlanks(line);
    if (!trimmed.startsWith(QLatin1Char('['))) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
    if (close < 1) {
        return std::nullopt;
    }
    return trimBlanks(trimmed.mid(1, close - 1));
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyOfLine(const QString& line) {
    const QString trimmed = trimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('['))) {
        return std::nullopt;
    }
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return std::nullopt;
    }
    KeyLine result{trimBlanks(trimmed.left(equals)), trimBlanks(trimmed.mid(equals + 1))};
    const QString& v = result.value;
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front()) {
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
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    if (firstBreak >= 0) {
        const bool crlf = firstBreak > 0 && text.at(firstBreak - 1) == QLatin1Char('\r');
        document.lineEnd_ = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    if (text.isEmpty()) {
        return document;
    }
    document.lines_ = text.split(QLatin1Char('\n'));
    // A final line end leaves one empty piece behind; it is not a line of its own.
    if (text.endsWith(QLatin1Char('\n'))) {
        document.lines_.removeLast();
    }
    for (QString& line : document.lines_) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return document;
}

QByteArray IniDocument::toBytes() const {
    QString text;
    for (const QString& line : lines_) {
        text += line;
        text += lineEnd_;
    }
    return text.toUtf8();
}

std::optional<IniDocument::Range> IniDocument::findSection(const QString& section) const {
    const QString wanted = trimBlanks(section);
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionOfLine(lines_.at(i));
        if (!name || !sameName(*name, wanted)) {
            continue;
        }
        Range range{i, static_cast<int>(lines_.size())};
        for (int j = i + 1; j < lines_.size(); ++j) {
            if (sectionOfLine(lines_.at(j))) {
                range.end = j;
                break;
            }
        }
        return range;
    }
    return std::nullopt;
}

int IniDocument::findKey(const Range& range, const QString& key) const {
    const QString wanted = trimBlanks(key);
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto line = keyOfLine(lines_.at(i));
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
    return keyOfLine(lines_.at(line))->value;
}

bool IniDocument::canStore(const QString& section, const QString& key, const QString& value) {
    const QString name = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (name.isEmpty() || hasLineBreak(name) || name.contains(QLatin1Char(']'))) {
        return false;
    }
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(QLatin1Char('=')) ||
        keyName.startsWith(QLatin1Char(';')) || keyName.startsWith(QLatin1Char('['))) {
        return false;
    }
    return !hasLineBreak(value);
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    if (!canStore(section, key, value)) {
        return false;
    }
    const QString keyName = trimBlanks(key);
    const auto range = findSection(section);
    if (!range) {
        if (!lines_.isEmpty() && !trimBlanks(lines_.last()).isEmpty()) {
            lines_.append(QString());
        }
        lines_.append(QLatin1Char('[') + trimBlanks(section) + QLatin1Char(']'));
        lines_.append(keyName + QLatin1Char('=') + encodeValue(value));
        return true;
    }
    const int existing = findKey(*range, keyName);
    if (existing >= 0) {
        // The key keeps the spelling it has in the file.
        const QString stored = keyOfLine(lines_.at(existing))->key;
        lines_[existing] = stored + QLatin1Char('=') + encodeValue(value);
        return true;
    }
    // After the section's last non-empty line, so a blank line before the next section stays.
    int insertAt = range->header + 1;
    for (int i = range->end - 1; i > range->header; --i) {
        if (!trimBlanks(lines_.at(i)).isEmpty()) {
            insertAt = i + 1;
            break;
        }
    }
    lines_.insert(insertAt, keyName + QLatin1Char('=') + encodeValue(value));
    return true;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const QString& line : lines_) {
        const auto name = sectionOfLine(line);
        if (!name) {
            continue;
        }
        const bool seen = std::any_of(names.cbegin(), names.cend(),
                                      [&](const QString& n) { return sameName(n, *name); });
        if (!seen) {
            names.append(*name);
        }
    }
    return names;
}
