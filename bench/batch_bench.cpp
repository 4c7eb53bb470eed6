// Runs a batch of ten short jobs through the batch engine and prints two figures:
//  - the median gap between one job's end and the next job's start (goal: under 10 ms);
//  - the median delay of an event posted from another thread while a job converts, i.e. how
//    soon the window would answer (goal: under 16 ms).
//
// Usage: batch_bench                              a stand-in transcoder (shell script)
//        batch_bench EXEDIR SOURCE [hh:mm:ss]     the real Quodec in EXEDIR on SOURCE

#include "bench_support.h"
#include "convert/batch_run.h"
#include "launch_token.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::milliseconds;

constexpr int Jobs = 10;

// Each stand-in job prints progress for about half a second, then the closing summary.
const char* const FakeTranscoder = R"(#!/bin/sh
[ "$1" = "@TOKEN@" ] || { echo "Quodec: launch token missing"; exit 2; }
printf 'Duration: 00:00:10.00\nResolution:  320x 240\n'
for t in 1 2 3 4 5 6 7 8 9; do
    printf 'frame=%4d fps= 25 time=%d.00 bitrate= 512.0kbits/s\r' "$t" "$t"
    sleep 0.05
done
printf '\nvideo:100kB audio:20kB global headers:0kB muxing overhead 1%%\n'
)";

bool writeFile(const QString& path, const QByteArray& bytes, bool executable) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) < 0) {
        return false;
    }
    file.close();
    return !executable ||
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QString exeDir;
    QString source;
    QString duration = QStringLiteral("00:00:10");
    if (args.size() >= 3) {
        exeDir = args.at(1);
        source = QFileInfo(args.at(2)).absoluteFilePath();
        duration = args.size() >= 4 ? args.at(3) : QStringLiteral("00:00:02");
        std::printf("transcoder: %s/Quodec on %s (%s)\n", qPrintable(exeDir), qPrintable(source),
                    qPrintable(duration));
    } else {
        exeDir = work.filePath(QStringLiteral("exe"));
        source = work.filePath(QStringLiteral("clip.flv"));
        QDir().mkpath(exeDir);
        const QByteArray script =
            QByteArray(FakeTranscoder).replace("@TOKEN@", QByteArray(LaunchToken));
        if (!writeFile(QDir(exeDir).filePath(QStringLiteral("Quodec")), script, true) ||
            !writeFile(source, "stand-in source\n", false)) {
            std::fprintf(stderr, "cannot write the stand-in transcoder\n");
            return 1;
        }
        std::printf("transcoder: stand-in script (about 0.5 s a job)\n");
    }

    JobListModel model;
    for (int i = 0; i < Jobs; ++i) {
        const QString output = work.filePath(QStringLiteral("out-%1.mp4").arg(i));
        model.appendRow({QFileInfo(source).fileName(),
                         {},
                         duration,
                         QFileInfo(output).fileName(),
                         QStringLiteral("ready")},
                        bench::jobRecord(source, duration, QStringLiteral("mpeg4"), output));
    }

    bench::PrintingPrompter prompter;
    BatchRun run(model, prompter, exeDir);

    std::vector<double> gaps;
    Clock::time_point lastEnd{};
    bool haveEnd = false;
    std::atomic<bool> converting{false};
    int succeeded = 0;
    QObject::connect(&run, &BatchRun::jobStarted, [&](int) {
        const auto now = Clock::now();
        if (haveEnd) {
            gaps.push_back(milliseconds(now - lastEnd));
        }
        converting = true;
    });
    QObject::connect(&run, &BatchRun::jobEnded, [&](int, bool ok) {
        converting = false;
        lastEnd = Clock::now();
        haveEnd = true;
        succeeded += ok ? 1 : 0;
    });

    // Another thread posts stamped events to the user-interface thread while jobs convert.
    bench::PostedEventDelays events([&converting] { return converting.load(); });

    const auto began = Clock::now();
    QEventLoop whole;
    QObject::connect(&run, &BatchRun::runEnded, &whole, &QEventLoop::quit);
    if (run.run() && run.isRunning()) {
        whole.exec();
    }
    const auto ended = Clock::now();
    events.stop();
    QCoreApplication::processEvents();

    const std::vector<double> delays = events.delays();
    std::printf("jobs: %d, succeeded: %d, whole run: %.0f ms\n", Jobs, succeeded,
                milliseconds(ended - began));
    std::printf("gap from a job's end to the next job's start: median %.2f ms, max %.2f ms "
                "(%zu gaps; goal: median under 10 ms)\n",
                bench::median(gaps),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()), gaps.size());
    std::printf("delay of a posted event while a job converts: median %.2f ms, 95th percentile "
                "%.2f ms (%zu events; goal: median under 16 ms)\n",
                bench::median(delays), bench::percentile(delays, 0.95), delays.size());
    return succeeded == Jobs ? 0 : 1;
}
