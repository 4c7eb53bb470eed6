// The transcoder's printed text: the probe's report and the progress lines of a conversion.
// The text arrives in pieces cut anywhere (one per timer tick); here a NUL byte marks where a
// tick ends. No text may throw past the reader, and what it reports must hold together.

#include "convert/progress_monitor.h"
#include "fuzz_support.h"
#include "proc/quodec_contract.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"
#include "records/time_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

namespace {

// The job's length the run would take from this probe, or a length of its own.
int jobSecondsOf(const ProbeReport& report) {
    try {
        return TimeTextToSeconds(report.durationText);
    } catch (const ConversionError&) {
        return 100; // "--:--:--": the run refuses such a job before it starts
    }
}

void checkProbe(const ProbeReport& report) {
    const QString& duration = report.durationText;
    // The length is the unknown mark or a whole time text as the job list shows it.
    FUZZ_CHECK(
        duration == QStringLiteral("--:--:--") ||
        (TimeTextAt(duration, 0) == duration && TimeTextLength(duration) == duration.size()));
    if (report.verdict != ProbeVerdict::Accepted) {
        FUZZ_CHECK(report.width == 0 && report.height == 0);
    }
}

// The percentage grows with the seconds converted and reaches 100 at the job's length, so a
// tool whose time only goes forward never moves a row backwards, nor past 100 within the job.
void checkPercent(int elapsed, int jobSeconds) {
    const auto percent = ProgressMonitor::percentOf(elapsed, jobSeconds);
    if (jobSeconds <= 0) {
        FUZZ_CHECK(!percent);
        return;
    }
    if (!percent) {
        return; // too large for an int
    }
    if (elapsed < std::numeric_limits<int>::max()) {
        const auto next = ProgressMonitor::percentOf(elapsed + 1, jobSeconds);
        FUZZ_CHECK(!next || *next >= *percent);
    }
    if (elapsed >= 0 && elapsed <= jobSeconds) {
        FUZZ_CHECK(*percent >= 0 && *percent <= 100);
    }
    if (elapsed == jobSeconds) {
        FUZZ_CHECK(*percent == 100);
    }
}

void checkTick(const ProgressMonitor& monitor, const QString& text) {
    const MonitorStep step = monitor.feed(text);
    if (text.isEmpty()) {
        FUZZ_CHECK(!step.barPosition && !step.status && step.verdict == JobVerdict::Running);
        return;
    }
    if (step.elapsed) {
        FUZZ_CHECK(text.contains(QStringLiteral("time=")));
        FUZZ_CHECK(step.percent == ProgressMonitor::percentOf(*step.elapsed, monitor.jobSeconds()));
        checkPercent(*step.elapsed, monitor.jobSeconds());
    }
    // Failure has the last word; success needs its word; either empties the bar.
    if (ReportsFailure(text)) {
        FUZZ_CHECK(step.verdict == JobVerdict::Failed && step.status == JobStatus::Failed);
    } else if (text.contains(QStringLiteral("global"))) {
        FUZZ_CHECK(step.verdict == JobVerdict::Succeeded && step.status == JobStatus::Done);
    } else {
        FUZZ_CHECK(step.verdict == JobVerdict::Running);
        FUZZ_CHECK(step.barPosition == step.elapsed);
        if (step.status) {
            FUZZ_CHECK(*step.status == QString::number(*step.percent) + QLatin1Char('%'));
        }
    }
    if (step.verdict != JobVerdict::Running) {
        FUZZ_CHECK(step.barPosition == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> ticks = bytes.split('\0');

    QString whole;
    for (const QByteArray& tick : ticks) {
        whole += QString::fromUtf8(tick);
    }
    const ProbeReport report = ParseProbeOutput(whole);
    checkProbe(report);

    const ProgressMonitor monitor(jobSecondsOf(report));
    for (const QByteArray& tick : ticks) {
        checkTick(monitor, QString::fromUtf8(tick));
    }
    return 0;
}
