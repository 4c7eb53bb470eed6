#include "convert/range_length.h"

#include "records/conversion_error.h"
#include "records/start_record.h"
#include "records/time_text.h"

#include <limits>

QString TranscodeLengthText(const TStartRecord& record) {
    const QString duration = record.Duration.left(TimeTextLength(record.Duration));
    try {
        const int start = TimeTextToSeconds(record.StartTime);
        const int length = TimeTextToSeconds(duration);
        const int source =
            TimeTextToSeconds(record.SourceDuration.left(TimeTextLength(record.SourceDuration)));
        if (source > 0 && length > 0 && length < std::numeric_limits<int>::max() &&
            start + length == source) {
            return SecondsToTimeText(length + 1);
        }
    } catch (const ConversionError&) {
        // A length that is not a time is passed on as it is; the run reports it.
    }
    return duration;
}
