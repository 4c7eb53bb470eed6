#pragma once

#include <QString>
#include <QStringList>

// The lines one piece of tool output adds to the log. Every piece starts on a new line, and
// a carriage return, a line feed or the pair each end a line, so a progress line the tool
// rewrites in place with "\r" becomes a line of its own. A break at the very end adds no
// empty line; an empty piece adds nothing.
QStringList SplitLogLines(const QString& text);
