/*
 * Scans the text once, gathering characters into the current line until a break or the end of the
 * text closes it.
 */
#include "convert/log_lines.h"

QStringList SplitLogLines(const QString& text) {
    QStringList lines;
    QString line;
    bool open = false; // a line has begun and has not been ended yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            open = false;
            // Skipping the line feed keeps "a\r\nb" at two lines; taken separately, it would add
            // an empty one between them.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines << line;
    }
    return lines;
}
