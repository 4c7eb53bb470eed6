#include "convert/batch_run.h"
#include "convert/batch_run_job.h"

#include "convert/log_lines.h"

// The run's side of the log: what a job says, as one job or as one of several at once.

void BatchRun::logForJob(const Job& job, const QString& text) {
    logForRow(job.row, text);
}

void BatchRun::logForRow(int row, const QString& text) {
    if (!several()) {
        emit logAppended(text);
        return;
    }
    // Several jobs share the log: every line says whose it is.
    const QString mark = QStringLiteral("[%1] ").arg(row + 1);
    QStringList lines = SplitLogLines(text);
    for (QString& line : lines) {
        line.prepend(mark);
    }
    if (!lines.isEmpty()) {
        emit logAppended(lines.join(QLatin1Char('\n')));
    }
}

void BatchRun::logToolOutput(Job& job, const QString& text, bool last) {
    if (!several()) {
        if (!text.isEmpty()) {
            emit logAppended(text);
        }
        return;
    }
    // Only whole lines, so that no job's line is cut by another's.
    const QString whole = last ? job.logLines.rest() : job.logLines.take(text);
    if (!whole.isEmpty()) {
        logForJob(job, whole);
    }
}
