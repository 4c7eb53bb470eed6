#pragma once

#include <QString>

#include <QtGlobal>
#include <optional>

// How long the running job still needs, from the rate at which the tool's elapsed-time
// figure advances against the wall clock.
class TimeLeftEstimate final {
public:
    // Forgets the samples of the previous job.
    void restart();

    // The figure the tool reported (media seconds) at a moment of the wall clock (ms).
    void addSample(qint64 wallMs, int mediaSeconds);

    // Seconds still to wait for a job of `jobSeconds`; nothing until the figure has moved
    // over at least half a second of wall time.
    std::optional<int> secondsLeft(int jobSeconds) const;

    // The progress bar's caption: "42%  -  0:37 left", or "42%" with no estimate yet.
    static QString caption(int percent, std::optional<int> secondsLeft);

private:
    bool haveFirst_ = false;
    qint64 firstWallMs_ = 0;
    int firstMedia_ = 0;
    qint64 lastWallMs_ = 0;
    int lastMedia_ = 0;
};
