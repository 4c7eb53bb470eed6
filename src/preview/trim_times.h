#pragma once

#include <QString>

// The rules of the trim dialog's time fields, apart from the widgets.

// "hh:mm:ss" with two digits each, hours below 24, minutes and seconds below 60: the only
// texts a job may store as its start time or duration.
bool IsTimeText(const QString& text);

// A tens digit of the minutes or of the seconds above 5 becomes 0 (as typed over).
QString ClampTimeFieldTens(QString text);
