// "hh:mm:ss" texts typed into the trim fields, stored in job records and printed by the
// transcoder. A text is a number of seconds or a ConversionError, never another fault.

#include "fuzz_support.h"
#include "records/conversion_error.h"
#include "records/time_text.h"

#include <QString>

#include <cstring>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        TimeTextToSeconds(text);
    } catch (const ConversionError&) {
    }
    FUZZ_CHECK(TimeTextLength(text) >= 8);

    // A time found anywhere is a whole time text that reads as seconds (or is too long to).
    for (qsizetype from = 0; from <= text.size() && from < 64; ++from) {
        if (const auto found = TimeTextAt(text, from)) {
            FUZZ_CHECK(text.mid(from).startsWith(*found));
            FUZZ_CHECK(TimeTextLength(*found) == found->size());
            try {
                FUZZ_CHECK(TimeTextToSeconds(*found) >= 0);
            } catch (const ConversionError&) {
            }
        }
    }

    // Every length in seconds is written and read back unchanged.
    if (size >= sizeof(int)) {
        int seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        if (seconds >= 0) {
            const QString written = SecondsToTimeText(seconds);
            FUZZ_CHECK(TimeTextToSeconds(written) == seconds);
            FUZZ_CHECK(TimeTextLength(written) == written.size());
            FUZZ_CHECK(TimeTextAt(written, 0) == written);
        }
    }
    return 0;
}
