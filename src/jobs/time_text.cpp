#include "jobs/time_text.h"

#include "jobs/conversion_error.h"

int TimeTextToSeconds(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    // Each field is read exactly as the original two-character copy would read it: a
    // missing character shortens the field, and the number reader then decides.
    const auto field = [&text](qsizetype from) { return text.mid(from, 2); };
    try {
        const int hours = toInteger(field(0));
        const int minutes = toInteger(field(3));
        const int seconds = toInteger(field(6));
        return hours * 3600 + minutes * 60 + seconds;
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
