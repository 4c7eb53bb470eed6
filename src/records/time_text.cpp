#include "records/time_text.h"

#include "records/conversion_error.h"

#include <limits>

namespace {

// Hour digits of a long length ("100:00:00"): all the digits before the first ":" when they
// are more than two; 2 otherwise, the fixed layout.
qsizetype hourWidth(const QString& text) {
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit()) {
        ++digits;
    }
    const bool longHours =
        digits > 2 && digits < text.size() && text.at(digits) == QLatin1Char(':');
    return longHours ? digits : 2;
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

int TimeTextToSeconds(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    // Each field is read exactly as the original two-character copy would read it: a
    // missing character shortens the field, and the number reader then decides.
    const qsizetype hours = hourWidth(text);
    try {
        const qint64 total = qint64(toInteger(text.left(hours))) * 3600 +
                             toInteger(text.mid(hours + 1, 2)) * 60 +
                             toInteger(text.mid(hours + 4, 2));
        if (total > std::numeric_limits<int>::max() || total < std::numeric_limits<int>::min()) {
            throw ConversionError(text);
        }
        return static_cast<int>(total);
    } catch (const ConversionError&) {
        // The user sees the whole time text, not the field that failed.
        throw ConversionError(text);
    }
}

QString SecondsToTimeText(int seconds) {
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return two(seconds / 3600) + QLatin1Char(':') + two((seconds / 60) % 60) + QLatin1Char(':') +
           two(seconds % 60);
}

qsizetype TimeTextLength(const QString& text) {
    return hourWidth(text) + 6;
}

std::optional<QString> TimeTextAt(const QString& text, qsizetype from) {
    qsizetype at = from;
    while (at < text.size() && isAsciiDigit(text.at(at))) {
        ++at;
    }
    if (at - from < 2) {
        return std::nullopt;
    }
    // ":mm:ss" after the hours.
    for (const qsizetype offset : {0, 3}) {
        const qsizetype colon = at + offset;
        if (colon + 2 >= text.size() || text.at(colon) != QLatin1Char(':') ||
            !isAsciiDigit(text.at(colon + 1)) || !isAsciiDigit(text.at(colon + 2))) {
            return std::nullopt;
        }
    }
    return text.mid(from, at - from + 6);
}
