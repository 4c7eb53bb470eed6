// The job list at archive scale, on the window's own classes (the list view, its model and the
// keeper of the job list file), and prints:
//  - adding: the time for the first and the last tenth of the rows (at 10,000 rows: rows 0 to
//    1,000 and 9,000 to 10,000) and their ratio (goal: within 1.3), and the delay of an event
//    posted from another thread meanwhile (goals: median under 16 ms, 99th percentile under 100
//    ms);
//  - a progress tick on a full list (its cost must not grow with the list);
//  - the processor time of the idle window per second (goal: none measurable);
//  - saving one change: the time and the bytes written (goal: bounded, not the whole list);
//  - memory per row (goal: at most 2 KB);
//  - restoring the saved list: the time until the window shows its rows (goal: under 2 s).
//
// Rows are made the way the window makes them once a probe has answered (SourceAdder::accept,
// the profile read, the output named), but the probe's answer is made up: no transcoder runs,
// so the figures are the list's own costs.
//
// Usage: list_bench [ROWS [EXEDIR]]   defaults: 10000 rows, the build's ExeDir (its profiles).

#include "bench_support.h"
#include "jobs/job_list_keeper.h"
#include "jobs/job_list_restore.h"
#include "jobs/job_list_view.h"
#include "jobs/source_adder.h"
#include "jobs/source_probe.h"
#include "records/job_list_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::milliseconds;

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Bytes handed to write() by this process so far.
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

qint64 heapBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Runs the event loop for `ms`.
void idle(int ms) {
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int rows = args.size() > 1 ? args.at(1).toInt() : 10000;
    const QString exeDir = args.size() > 2 ? args.at(2) : QStringLiteral(MOVARO_EXE_DIR);
    const int tenth = rows / 10;
    if (tenth < 10) {
        std::fprintf(stderr, "at least 100 rows\n");
        return 2;
    }

    // The same window without rows, for the idle figure: what the list adds to it.
    constexpr int IdleMs = 4000;
    double emptyIdle = 0;
    {
        JobListModel jobs;
        JobListView view;
        view.setJobModel(&jobs);
        view.resize(620, 300);
        view.show();
        idle(JobListKeeper::DelayMs * 2);
        const double cpuBefore = processorSeconds();
        idle(IdleMs);
        emptyIdle = (processorSeconds() - cpuBefore) * 1000.0 / (IdleMs / 1000.0);
    }

    QTemporaryDir work;
    const auto [sources, data, out] = bench::makeWorkFolders(work);
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        // Names of several lengths, as an archive's are.
        const QString path = QDir(sources).filePath(
            QStringLiteral("archive %1 clip %2.flv").arg(QString(i % 23, QLatin1Char('x'))).arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }
    const QString listPath = QDir(data).filePath(QStringLiteral("joblist.ini"));
    std::printf("%d rows made without probing, through the window's model, view and keeper\n",
                rows);

    {
        const qint64 heapBefore = heapBytes();
        JobListModel jobs;
        JobListView view;
        view.setJobModel(&jobs);
        view.resize(620, 300);
        view.show();
        JobListKeeper keeper(jobs, listPath);
        bench::PrintingPrompter prompter;
        prompter.answer = true;
        SourceAdder adder(jobs, prompter, exeDir, data, [](const QString&) {});
        AddSettings settings;
        settings.profileFile = QDir(exeDir).filePath(QStringLiteral("Config/config.ini"));
        settings.profileName = QStringLiteral("iPod MPEG-4 (*.mp4)");
        settings.destination = out;
        settings.defaultDestination = out;
        ProbeOutcome outcome;
        outcome.output = QStringLiteral("Duration: 00:00:20.00, start: 0\nResolution:  320x 240\n");

        // One row per turn of the event loop, as the answers of the probes arrive.
        std::vector<double> blocks;
        int next = 0;
        qint64 heapAtTenth = 0;
        auto blockStart = Clock::now();
        const auto began = blockStart;
        QTimer adding;
        adding.setInterval(0);
        QObject::connect(&adding, &QTimer::timeout, [&] {
            adder.accept(paths.at(next), outcome, settings);
            if (++next == tenth) {
                heapAtTenth = heapBytes();
            }
            if (next % tenth == 0) {
                const auto now = Clock::now();
                blocks.push_back(milliseconds(now - blockStart));
                blockStart = now;
            }
            if (next == rows) {
                adding.stop();
                QCoreApplication::quit();
            }
        });
        bench::PostedEventDelays events([] { return true; });
        adding.start();
        QApplication::exec();
        events.stop();
        QCoreApplication::processEvents();
        const double took = milliseconds(Clock::now() - began);
        const std::vector<double> delays = events.delays();
        std::printf("\nadding %d rows took %.0f ms (%d in the list)\n", rows, took,
                    jobs.rowCount());
        std::printf("  rows 0 to %d: %.0f ms; rows %d to %d: %.0f ms; ratio %.2f (goal: at most "
                    "1.3)\n",
                    tenth, blocks.front(), rows - tenth, rows, blocks.back(),
                    blocks.back() / blocks.front());
        std::printf("  delay of a posted event: median %.2f ms, 99th percentile %.2f ms, longest "
                    "%.0f ms (%zu events; goals: under 16 and 100 ms); %d saves, %d of them the "
                    "whole list\n",
                    bench::median(delays), bench::percentile(delays, 0.99),
                    bench::percentile(delays, 1.0), delays.size(), keeper.writes(),
                    keeper.snapshots());

        idle(JobListKeeper::DelayMs * 2);
        constexpr int Ticks = 200;
        const auto ticksBegan = Clock::now();
        for (int tick = 0; tick < Ticks; ++tick) {
            jobs.setCell(rows / 2, JobListModel::StatusColumn,
                         QString::number(tick % 100) + QLatin1Char('%'));
            QCoreApplication::processEvents();
        }
        std::printf("  a progress tick: %.3f ms\n",
                    milliseconds(Clock::now() - ticksBegan) / Ticks);

        idle(JobListKeeper::DelayMs * 2);
        const int writesBefore = keeper.writes();
        const qint64 wroteBefore = bytesWritten();
        const auto saveBegan = Clock::now();
        jobs.setCell(rows / 3, JobListModel::DestinationColumn, QStringLiteral("renamed.mp4"));
        keeper.saveNow();
        const double saveMs = milliseconds(Clock::now() - saveBegan);
        std::printf("  saving one change: %lld bytes written in %.2f ms with the sync (%d writes; "
                    "the window leaves the writing to a thread of its own)\n",
                    bytesWritten() - wroteBefore, saveMs, keeper.writes() - writesBefore);

        idle(JobListKeeper::DelayMs * 2);
        const double cpuBefore = processorSeconds();
        idle(IdleMs);
        std::printf("  the idle window: %.2f ms of processor time per second (%.2f ms with no "
                    "rows)\n",
                    (processorSeconds() - cpuBefore) * 1000.0 / (IdleMs / 1000.0), emptyIdle);

        const qint64 heapAfter = heapBytes();
        std::printf("  memory: %.0f bytes per row with the view and the keeper, %.0f for each row "
                    "after the first tenth (goal: at most 2048)\n",
                    static_cast<double>(heapAfter - heapBefore) / rows,
                    static_cast<double>(heapAfter - heapAtTenth) / (rows - tenth));
        keeper.saveNow();
        // Left as a crash would leave it, for the restore.
    }

    {
        JobListModel jobs;
        JobListView view;
        view.setJobModel(&jobs);
        view.resize(620, 300);
        view.show();
        QCoreApplication::processEvents();
        JobListKeeper keeper(jobs, listPath);
        bench::PrintingPrompter prompter;
        prompter.answer = true;
        const auto began = Clock::now();
        double shownAt = 0;
        offerJobListRestore(jobs, prompter, listPath, [&] {
            view.repaint();
            shownAt = milliseconds(Clock::now() - began);
        });
        QCoreApplication::processEvents();
        const double settled = milliseconds(Clock::now() - began);
        std::printf("\nrestoring %d rows: shown after %.0f ms, the window free again after %.0f ms "
                    "(goal: under 2000 ms)\n",
                    jobs.rowCount(), shownAt, settled);
        keeper.discard();
    }
    return 0;
}
