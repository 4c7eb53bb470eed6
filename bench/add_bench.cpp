// Adds many generated FLV files the way the window does (probes side by side, rows in the
// order given), once with a transcoder started for each probe and once through the probe
// server (started by the first probe, as in the window), and prints for each:
//  - the wall time from the start of the adding to the last row (goal through the server:
//    100 files of 20 s in under 2 s on an idle 2-core machine, at most 0.2 of the time with a
//    transcoder per probe);
//  - the median delay of an event posted from another thread meanwhile, i.e. how soon the
//    window would answer (goal: under 16 ms).
//
// Usage: add_bench [EXEDIR [FILES [SECONDS [served]]]]   defaults: the build's ExeDir, 100 files,
// 20 s; "served" measures through the server alone (10,000 files take minutes the other way).
// Needs the `ffmpeg` command to generate the source.

#include "bench_support.h"
#include "jobs/file_addition.h"
#include "jobs/source_adder.h"
#include "jobs/source_probe.h"
#include "proc/probe_server_client.h"
#include "records/job_list_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::milliseconds;

bool generate(const QString& path, int seconds) {
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=s=320x240:r=25:d=") + length, QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=") + length,
                  QStringLiteral("-c:v"), QStringLiteral("flv1"), QStringLiteral("-c:a"),
                  QStringLiteral("libmp3lame"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString exeDir = args.size() > 1 ? args.at(1) : QStringLiteral(MOVARO_EXE_DIR);
    const int files = args.size() > 2 ? args.at(2).toInt() : 100;
    const int seconds = args.size() > 3 ? args.at(3).toInt() : 20;
    const bool servedOnly = args.size() > 4 && args.at(4) == QStringLiteral("served");

    QTemporaryDir work;
    const auto [sources, data, out] = bench::makeWorkFolders(work);
    const QString first = QDir(sources).filePath(QStringLiteral("clip000000.flv"));
    if (!work.isValid() || !generate(first, seconds)) {
        std::fprintf(stderr, "cannot generate the source with ffmpeg\n");
        return 1;
    }
    QStringList paths{first};
    for (int i = 1; i < files; ++i) {
        const QString copy =
            QDir(sources).filePath(QStringLiteral("clip%1.flv").arg(i, 6, 10, QLatin1Char('0')));
        QFile::copy(first, copy);
        paths << copy;
    }
    std::printf("transcoder: %s/Quodec; %d files of %d s; %d cores\n", qPrintable(exeDir), files,
                seconds, QThread::idealThreadCount());

    const auto add = [&](const char* how, ProbeServerClient* server) {
        JobListModel jobs;
        bench::PrintingPrompter prompter;
        SourceAdder adder(jobs, prompter, exeDir, data, [](const QString&) {});
        AddSettings settings;
        settings.profileFile = QDir(exeDir).filePath(QStringLiteral("Config/config.ini"));
        settings.profileName = QStringLiteral("iPod MPEG-4 (*.mp4)");
        settings.destination = out;
        settings.defaultDestination = out;

        bench::PostedEventDelays events([] { return true; });
        FileAddition addition(exeDir, adder.dummyPath(),
                              [&](const QString& path, const ProbeOutcome& outcome) {
                                  adder.accept(path, outcome, settings);
                              });
        addition.setProbeServer(server);
        QObject::connect(&addition, &FileAddition::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        const auto began = Clock::now();
        addition.start(paths);
        QCoreApplication::exec();
        const auto ended = Clock::now();
        events.stop();
        QCoreApplication::processEvents();
        const std::vector<double> delays = events.delays();
        const double took = milliseconds(ended - began);

        std::printf("\n%s (%d side by side)\n", how, addition.parallel());
        std::printf("  rows added: %d of %d, message boxes: %d\n", jobs.rowCount(), files,
                    prompter.shown);
        std::printf("  adding took %.0f ms: %.0f files/s\n", took, files / took * 1000.0);
        std::printf("  delay of a posted event while adding: median %.2f ms (%zu events; goal: "
                    "median under 16 ms)\n",
                    bench::median(delays), delays.size());
        return jobs.rowCount() == files ? took : -1.0;
    };

    const double alone = servedOnly ? 0.0 : add("a transcoder started for each probe", nullptr);
    ProbeServerClient server(exeDir);
    const double served = add("through the probe server (started by the first probe)", &server);
    if (servedOnly) {
        std::printf("\n%d files through the server in %.1f s (goal: 10,000 in under 30 s)\n", files,
                    served / 1000.0);
        return served > 0 ? 0 : 1;
    }
    if (alone <= 0 || served <= 0) {
        return 1;
    }
    std::printf("\nthrough the server: %.2f of the time (goal: 100 files of 20 s in under "
                "2000 ms, at most 0.20)\n",
                served / alone);
    return 0;
}
