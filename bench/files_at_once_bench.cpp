// Converts a batch of 12 files (60 s of 320x240 FLV each) with the real Quodec through the
// batch engine, for the MPEG-4 and the H.264 settings, first one file at a time, then with the
// number of files at once that Automatic picks on this machine, and prints the wall time of
// each batch and their ratio (goals on two cores: at most 0.8 for MPEG-4, never above 1.0 for
// H.264). Further numbers given on the command line are measured as well. It also prints the
// processor time the one-at-a-time batch took over its wall time and the cores: with N files
// at once the batch cannot take less wall time than its processor time spread over every core,
// so that figure is the lowest ratio any number of files at once could reach.
//
// Usage: files_at_once_bench [EXEDIR] [N ...]
//   EXEDIR  folder holding the built Quodec (default: the build's bin folder)

#include "bench_support.h"
#include "convert/batch_run.h"
#include "convert/files_at_once.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::Clock;

constexpr int Files = 12;

// Processor seconds (user and system) of every child ended and waited for so far.
double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
const QString Length = QStringLiteral("00:01:00");

// Wall seconds of one batch, or a negative figure when a job failed.
double batch(const QString& exeDir, const QString& source, const QString& codec, int files,
             const QString& outDir) {
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    JobListModel model;
    for (int i = 0; i < Files; ++i) {
        const QString output = QDir(outDir).filePath(QStringLiteral("out-%1.mp4").arg(i));
        model.appendRow({QFileInfo(source).fileName(),
                         {},
                         Length,
                         QFileInfo(output).fileName(),
                         QStringLiteral("ready")},
                        bench::jobRecord(source, Length, codec, output));
    }
    bench::PrintingPrompter prompter;
    BatchRun run(model, prompter, exeDir);
    run.setFilesAtOnce(files);
    int succeeded = 0;
    QObject::connect(&run, &BatchRun::jobEnded, [&](int, bool ok) { succeeded += ok ? 1 : 0; });
    QEventLoop whole;
    QObject::connect(&run, &BatchRun::runEnded, &whole, &QEventLoop::quit);
    const auto began = Clock::now();
    if (run.run() && run.isRunning()) {
        whole.exec();
    }
    const double seconds = bench::milliseconds(Clock::now() - began) / 1000.0;
    return succeeded == Files ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString exeDir = args.size() > 1 ? args.at(1) : QStringLiteral(MOVARO_EXE_DIR);
    std::vector<int> extra;
    for (const QString& arg : args.mid(2)) {
        extra.push_back(arg.toInt());
    }

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("clip.flv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"),
                  QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=25:duration=60"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=60"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("flv1"),
                  QStringLiteral("-b:v"),
                  QStringLiteral("800k"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("libmp3lame"),
                  QStringLiteral("-ac"),
                  QStringLiteral("2"),
                  QStringLiteral("-b:a"),
                  QStringLiteral("128k"),
                  source});
    if (!work.isValid() || !ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the 60 s clip with ffmpeg\n");
        return 1;
    }

    const int cores = QThread::idealThreadCount();
    std::printf("%d files of 60 s at 320x240, %d cores, Quodec in %s\n", Files, cores,
                qPrintable(exeDir));
    bool allConverted = true;
    for (const auto& [codec, name] : {std::pair{QStringLiteral("mpeg4"), "MPEG-4"},
                                      std::pair{QStringLiteral("h264"), "H.264"}}) {
        const int automatic = FilesAtOnce::automatic(cores, codec == QStringLiteral("h264"));
        const QString outDir = work.filePath(QStringLiteral("out"));
        const double cpuBefore = childrenCpuSeconds();
        const double one = batch(exeDir, source, codec, 1, outDir);
        const double cpu = childrenCpuSeconds() - cpuBefore;
        // When Automatic takes one file at a time, it is that very batch.
        const double chosen =
            automatic == 1 ? one : batch(exeDir, source, codec, automatic, outDir);
        allConverted = allConverted && one > 0 && chosen > 0;
        std::printf("%-6s  1 at once: %6.1f s   automatic (%d at once): %6.1f s   ratio %.2f\n",
                    name, one, automatic, chosen, one > 0 ? chosen / one : 0.0);
        std::printf("%-6s  one at a time: %.1f s of processor time, %.2f cores busy; lowest "
                    "ratio on %d cores: %.2f\n",
                    name, cpu, one > 0 ? cpu / one : 0.0, cores,
                    one > 0 ? cpu / (cores * one) : 0.0);
        for (const int files : extra) {
            const double t = batch(exeDir, source, codec, files, outDir);
            allConverted = allConverted && t > 0;
            std::printf("%-6s  %d at once: %6.1f s   ratio %.2f\n", name, files, t,
                        one > 0 ? t / one : 0.0);
        }
        std::fflush(stdout);
    }
    std::printf("goals on two cores: MPEG-4 ratio at most 0.80, H.264 ratio at most 1.00\n");
    return allConverted ? 0 : 1;
}
