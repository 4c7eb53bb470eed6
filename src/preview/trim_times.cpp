/*
 * Checks and repairs the text of hh:mm:ss time fields by character position, without parsing it
 * into a time value.
 */
#include "preview/trim_times.h"

namespace {

constexpr qsizetype MinuteTens = 3;
constexpr qsizetype SecondTens = 6;

} // namespace

bool IsTimeText(const QString& text) {
    // The size test comes first, so the fixed indexes used from here on stay inside the text.
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':')) {
        return false;
    }
    for (const qsizetype i : {0, 1, 3, 4, 6, 7}) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return false;
        }
    }
    const auto two = [&text](qsizetype from) {
        return (text[from].unicode() - u'0') * 10 + (text[from + 1].unicode() - u'0');
    };
    return two(0) < 24 && two(3) < 60 && two(6) < 60;
}

QString ClampTimeFieldTens(QString text) {
    for (const qsizetype i : {MinuteTens, SecondTens}) {
        // 12:75:00 becomes 12:05:00; text too short to reach the digit is left alone.
        if (text.size() > i && text[i] > QLatin1Char('5') && text[i] <= QLatin1Char('9')) {
            text[i] = QLatin1Char('0');
        }
    }
    return text;
}
