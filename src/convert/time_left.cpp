/*
 * Keeps just the first and the newest sample, so the rate is the average since the last restart
 * and not that of the latest moment. The wait is the media still to come divided by that rate, and
 * the caption shows it as clock text.
 */
#include "convert/time_left.h"

#include <algorithm>
#include <cmath>

namespace {

// Too short a span gives a wild rate.
constexpr qint64 MinimumSpanMs = 500;
// Anything longer than 99:59:59 is shown as that.
constexpr double LongestEstimate = 359999;

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString clockText(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = (seconds / 60) % 60;
    const int rest = seconds % 60;
    if (hours > 0) {
        return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') +
               twoDigits(rest);
    }
    return QString::number(minutes) + QLatin1Char(':') + twoDigits(rest);
}

} // namespace

void TimeLeftEstimate::restart() {
    *this = TimeLeftEstimate();
}

void TimeLeftEstimate::addSample(qint64 wallMs, int mediaSeconds) {
    if (!haveFirst_) {
        haveFirst_ = true;
        firstWallMs_ = wallMs;
        firstMedia_ = mediaSeconds;
    }
    lastWallMs_ = wallMs;
    lastMedia_ = mediaSeconds;
}

std::optional<int> TimeLeftEstimate::secondsLeft(int jobSeconds) const {
    const qint64 span = lastWallMs_ - firstWallMs_;
    const int advanced = lastMedia_ - firstMedia_;
    // A single sample gives a span of 0 and stops here; so does a figure that stood still or went
    // back, which would make the rate zero or negative.
    if (!haveFirst_ || span < MinimumSpanMs || advanced <= 0) {
        return std::nullopt;
    }
    const double mediaPerMs = static_cast<double>(advanced) / static_cast<double>(span);
    const int remaining = qMax(0, jobSeconds - lastMedia_);
    // 20 media seconds in 10000 ms give 0.002 per ms; with 75 left that is 37.5 s, rounded up to
    // 38.
    const double seconds = std::ceil(remaining / mediaPerMs / 1000.0);
    // Capped before the cast, as a very slow rate can give a double beyond the range of int.
    return static_cast<int>(std::min(seconds, LongestEstimate));
}

QString TimeLeftEstimate::caption(int percent, std::optional<int> secondsLeft) {
    QString text = QString::number(percent) + QLatin1Char('%');
    if (secondsLeft) {
        text += QStringLiteral("  -  ") + clockText(*secondsLeft) + QStringLiteral(" left");
    }
    return text;
}
