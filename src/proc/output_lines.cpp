/*
 * Buffers text pieces and releases them up to the last line end.
 */
#include "proc/output_lines.h"

QString OutputLines::take(const QString& piece) {
    partial_ += piece;
    qsizetype end = partial_.size();
    while (end > 0 && partial_.at(end - 1) != QLatin1Char('\n') &&
           partial_.at(end - 1) != QLatin1Char('\r')) {
        --end;
    }
    // "ab\ncd" gives "ab\n" and keeps "cd"; only a buffer without any line end is force-released.
    if (end == 0 && partial_.size() > MaxLineChars) {
        end = partial_.size();
    }
    QString whole = partial_.left(end);
    partial_.remove(0, end);
    return whole;
}

QString OutputLines::rest() {
    QString last = partial_;
    partial_.clear();
    return last;
}
