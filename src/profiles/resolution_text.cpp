#include "profiles/resolution_text.h"

#include <QRegularExpression>

bool isAcceptedResolution(const QString& text) {
    if (text == QStringLiteral("Auto")) {
        return true;
    }
    // At most four digits a side, so the text always fits the job's ten characters; a box
    // spends two of them on its mark.
    constexpr int JobFieldLength = 10;
    if (text.size() > JobFieldLength) {
        return false;
    }
    static const QRegularExpression size(QStringLiteral("^(?:<=)?([0-9]{1,4})[*x]([0-9]{1,4})$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    for (const int side : {match.captured(1).toInt(), match.captured(2).toInt()}) {
        if (side < Resolution::Smallest || side > Resolution::Largest) {
            return false;
        }
    }
    return true;
}
