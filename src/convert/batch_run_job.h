#pragma once

// One converting job of a batch run: its own tool, output, judgement and clock. Shared by the
// run's two source files only.

#include "convert/progress_monitor.h"
#include "convert/time_left.h"
#include "proc/output_lines.h"
#include "proc/quodec_contract.h"
#include "proc/tool_process.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

// Why a job's transcoder was asked to stop.
enum class BatchJobStop { None, Failed, Silent, Abandoned };

// One converting job: its own tool, output, judgement and clock.
struct BatchJob {
    int id = 0;
    int row = -1;
    int seconds = 0; // the job's length, its 100 % mark
    int elapsed = 0; // how far the tool has come, in seconds of the job
    std::unique_ptr<ToolProcess> process;
    ProgressMonitor monitor;
    TimeLeftEstimate timeLeft;
    QElapsedTimer clock;
    QElapsedTimer lastOutput;       // since the transcoder last printed something
    QString name;                   // the source file name, for the log
    QString output;                 // the output path the tool was given
    QString published;              // where the tool published the whole file, once it says so
    std::optional<QString> carried; // what of the source went along, once the tool says so
    qint64 estimate = 0;            // bytes its output may take
    OutputLines lines;              // the output, judged a whole line at a time
    OutputLines logLines;           // the output for the log, when several jobs share it
    // The summary was read; the job succeeds when the tool then exits with status 0.
    std::optional<MonitorStep> pendingSuccess;
    // The tool failed but kept the complete file of what it converted.
    std::optional<KeptPart> keptPart;
    // What the tool did with each stream, once it says so.
    std::optional<StreamsReport> streams;
    QString failureNote; // why the job failed, for its Status cell's hint
    QString text;        // the latest part of the output, to say why the job failed
    // Why the transcoder was asked to stop; the job then waits for it to go, so that what it
    // published or left is known.
    BatchJobStop stop = BatchJobStop::None;
};
