#include "profiles/bit_rate.h"

#include "records/conversion_error.h"

#include <algorithm>

const QStringList& Quality::items() {
    static const QStringList names{QStringLiteral("High"), QStringLiteral("Normal"),
                                   QStringLiteral("Low")};
    return names;
}

int bitRateNumber(const QString& bitRate) {
    const qsizetype unit = bitRate.indexOf(QStringLiteral("kbps"));
    if (unit < 0) {
        // Nothing stands before a missing unit: the empty text is what fails to convert.
        return toInteger(QString());
    }
    if (unit == 0) {
        throw ConversionError(bitRate);
    }
    // The blank of the value form, where there is one, is not part of the number.
    const bool blank = unit > 0 && bitRate.at(unit - 1) == QLatin1Char(' ');
    return toInteger(bitRate.left(blank ? unit - 1 : unit));
}

std::optional<int> qualityRateNumber(const QString& rate) {
    if (!rate.startsWith(QualityRatePrefix)) {
        return std::nullopt;
    }
    const QString figure = rate.mid(QualityRatePrefix.size());
    bool ok = false;
    const int number = figure.toInt(&ok);
    // Only plain digits: a sign or blanks would not reach the encoder as written.
    if (!ok || figure.isEmpty() || figure.size() > 2 ||
        !std::all_of(figure.begin(), figure.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    return number;
}

int qualityLevelOf(const QString& bitRate, const QString& normalBitRate) {
    const auto quality = qualityRateNumber(bitRate);
    const auto normalQuality = qualityRateNumber(normalBitRate);
    if (quality && normalQuality) {
        return *quality < *normalQuality   ? Quality::High
               : *quality > *normalQuality ? Quality::Low
                                           : Quality::Normal;
    }
    const int value = bitRateNumber(bitRate);
    const int normal = bitRateNumber(normalBitRate);
    if (value > normal) {
        return Quality::High;
    }
    if (value < normal) {
        return Quality::Low;
    }
    return Quality::Normal;
}
