#pragma once

#include <QString>

// "hh:mm:ss" time texts of the job records, the preview and the trim dialog.

// Hours from characters 1-2, minutes 4-5, seconds 7-8; the separators are not examined.
// An empty text is 0. A field that is not a number (also a text too short to hold one,
// such as "--:--:--" or a one-digit hour) throws ConversionError.
int TimeTextToSeconds(const QString& text);

// Two digits each for hours, minutes and seconds, joined by ":".
QString SecondsToTimeText(int seconds);
