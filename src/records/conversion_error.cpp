/*
 * Turns a text into an int digit by digit and throws ConversionError, carrying the whole text, at
 * the first thing that does not fit.
 */
#include "records/conversion_error.h"

#include <limits>

ConversionError::ConversionError(const QString& text)
    : std::runtime_error(
          QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString())
    , message_(QStringLiteral("'%1' is not a valid integer value").arg(text)) {}

int toInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        throw ConversionError(text);
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw ConversionError(text);
        }
        value = value * 10 + (c.unicode() - '0');
        // Lets 2147483648 through, one above the largest int, because a minus sign makes it the
        // valid -2147483648. Stopping here also keeps value itself from overflowing on long texts.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            throw ConversionError(text);
        }
    }
    value = negative ? -value : value;
    // Without a minus sign, 2147483648 has passed the loop and is refused here.
    if (value > std::numeric_limits<int>::max()) {
        throw ConversionError(text);
    }
    return static_cast<int>(value);
}
