#pragma once

#include <QString>

// A child's output cut into whole lines, so that a word split across two reads is judged
// whole. A line ends at "\n" or "\r" (progress lines end with "\r"); what follows the last
// end waits for the next piece.
class OutputLines final {
public:
    // The whole lines this piece completes, ends included; empty when none. A line that grows
    // past MaxLineChars without an end is handed over as it is, so memory stays bounded.
    QString take(const QString& piece);
    // What is left once the child has ended: its last line, without an end.
    QString rest();

    static constexpr qsizetype MaxLineChars = 65536;

private:
    QString partial_;
};
