// The frame-size and bit-rate texts of the profile settings, typed by the user or read from a
// profile file. Kept thin: only what any form of these readers must promise.

#include "fuzz_support.h"
#include "profiles/bit_rate.h"
#include "profiles/resolution_text.h"
#include "records/conversion_error.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // An accepted frame size fits the job record's ten characters.
    if (isAcceptedResolution(text)) {
        FUZZ_CHECK(text.size() <= 9);
    }

    // A bit rate read from a text is written as "<number> kbps" and read back the same.
    try {
        const int number = bitRateNumber(text);
        FUZZ_CHECK(bitRateNumber(QString::number(number) + QStringLiteral(" kbps")) == number);
        const int level = qualityLevelOf(text, QStringLiteral("1000 kbps"));
        FUZZ_CHECK(level == Quality::High || level == Quality::Normal || level == Quality::Low);
    } catch (const ConversionError&) {
    }
    return 0;
}
