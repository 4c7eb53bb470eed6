/*
 * Turns one piece of tool output into a step holding only what changes; between calls it keeps
 * nothing but the job's length. The elapsed figure is handled first and the verdicts after it, so
 * a verdict in the same text overwrites the status and bar position but leaves percent and elapsed
 * set.
 */
#include "convert/progress_monitor.h"

#include "convert/rounding.h"
#include "proc/quodec_contract.h"
#include "records/job_list_model.h"

#include <limits>

std::optional<int> ProgressMonitor::percentOf(int elapsed, int jobSeconds) {
    if (jobSeconds <= 0) {
        return std::nullopt;
    }
    const long double percent = RoundHalfEven(static_cast<long double>(elapsed) * 100 /
                                              static_cast<long double>(jobSeconds));
    // Converting a value outside int's range is undefined, so such a figure is dropped before the
    // cast.
    if (percent > std::numeric_limits<int>::max() || percent < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(percent);
}

MonitorStep ProgressMonitor::feed(const QString& text) const {
    MonitorStep step;
    if (text.isEmpty()) {
        return step;
    }
    if (const auto elapsed = ProgressSeconds(text)) {
        step.elapsed = *elapsed;
        step.barPosition = *elapsed;
        // With no job length the percentage stays unset, and so does the status, but the bar
        // position is still reported.
        step.percent = percentOf(*elapsed, jobSeconds_);
        if (step.percent) {
            step.status = QString::number(*step.percent) + QLatin1Char('%');
        }
    }
    // Both tests run on the same text; failure has the last word.
    if (ReportsSuccess(text)) {
        step.verdict = JobVerdict::Succeeded;
        step.status = JobStatus::Done;
        step.barPosition = 0;
    }
    if (ReportsFailure(text)) {
        step.verdict = JobVerdict::Failed;
        step.status = JobStatus::Failed;
        step.barPosition = 0;
    }
    return step;
}

MonitorStep ProgressMonitor::endedWithoutVerdict() const {
    MonitorStep step;
    step.verdict = JobVerdict::Failed;
    step.status = JobStatus::Failed;
    step.barPosition = 0;
    return step;
}
