#pragma once

#include <QString>

#include <optional>

// "hh:mm:ss" time texts of the job records, the preview and the trim dialog. A length of 100
// hours or more has as many hour digits as it needs ("123:04:05"); every other text keeps
// the fixed layout of two digits per field.

// Hours from characters 1-2 (or all the hour digits of a longer length), then minutes and
// seconds two characters each after a separator; the separators are not examined. An empty
// text is 0. A field that is not a number (also a text too short to hold one, such as
// "--:--:--" or a one-digit hour) throws ConversionError, as does a length past what the
// whole seconds can hold.
int TimeTextToSeconds(const QString& text);

// Two digits each (hours more when needed) for hours, minutes and seconds, joined by ":".
QString SecondsToTimeText(int seconds);

// How many characters of `text` its time takes: 8, or more for a length of 100 hours or more.
qsizetype TimeTextLength(const QString& text);

// The time text that begins at `from`: two or more hour digits, ":", two minute digits, ":",
// two second digits. Nothing when another text stands there (such as "N/A").
std::optional<QString> TimeTextAt(const QString& text, qsizetype from);
