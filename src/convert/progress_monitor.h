#pragma once

#include <QString>

#include <optional>

enum class JobVerdict { Running, Succeeded, Failed };

// What one tick of the conversion's output changes. Unset fields change nothing.
struct MonitorStep {
    std::optional<int> barPosition; // the progress bar, whose maximum is the job's seconds
    std::optional<int> percent;     // the figure of the status text below, for the caption
    std::optional<int> elapsed;     // seconds converted so far, as the tool reported them
    std::optional<QString> status;  // the row's Status cell
    JobVerdict verdict = JobVerdict::Running;
};

// Reads the transcoder's output during one job, a tick's text at a time: the elapsed-time
// figure becomes the bar's position and the row's percentage; "global" ends the job done,
// a failure word ends it failed (also when "global" came in the same text).
class ProgressMonitor final {
public:
    explicit ProgressMonitor(int jobSeconds = 0)
        : jobSeconds_(jobSeconds) {}

    void startJob(int jobSeconds) { jobSeconds_ = jobSeconds; }
    int jobSeconds() const { return jobSeconds_; }

    MonitorStep feed(const QString& text) const;

    // The transcoder ended, all its output read, with neither verdict: a crash, a kill, a
    // cut-off run. The job failed.
    MonitorStep endedWithoutVerdict() const;

    // elapsed × 100 / jobSeconds, halves to the even neighbour; nothing for a job of no length.
    static std::optional<int> percentOf(int elapsed, int jobSeconds);

private:
    int jobSeconds_;
};
