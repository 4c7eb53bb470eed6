/*
 * Makes and inspects test media by running the ffmpeg and ffprobe commands as child processes.
 * Both makeClip and probe build an argument list and pass it to run, which blocks until the
 * program ends or its time limit passes. A clip that cannot be made fails the current test,
 * whereas probe hands back whatever text was printed.
 */
#include "media_fixtures.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace fixtures {

RunResult run(const QString& program, const QStringList& args, int timeoutMs) {
    RunResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        // A program that did not start leaves exitCode at -1 and finished false, with the reason
        // in output.
        result.output = process.errorString();
        return result;
    }
    // A child that reads standard input now gets end of file instead of waiting for it until the
    // time limit.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits for the killed process to end, so that the output and exit status read below are
        // final. A kill counts as a crash exit and gives -1.
        process.waitForFinished(5000);
    }
    result.output = QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool makeClip(const QString& path, const ClipShape& clip) {
    const QString duration = QString::number(clip.seconds, 'f', 3);
    // With -y an existing file at `path` is overwritten without a question.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    if (clip.video) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4")
                    .arg(clip.width)
                    .arg(clip.height)
                    .arg(clip.fps)
                    .arg(duration);
    }
    if (clip.audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                    .arg(clip.audioRate)
                    .arg(duration);
    }
    if (clip.video) {
        args << QStringLiteral("-c:v") << clip.videoCodec;
    }
    if (clip.audio) {
        args << QStringLiteral("-c:a") << clip.audioCodec;
    }
    args << path;
    const RunResult result = run(QStringLiteral("ffmpeg"), args, 120000);
    // EXPECT_EQ records the failure but lets the test go on, so callers need the returned bool to
    // stop early.
    EXPECT_EQ(result.exitCode, 0) << "ffmpeg failed for " << path.toStdString() << ":\n"
                                  << result.output.toStdString();
    return result.exitCode == 0;
}

QString exeDir() {
    // Empty when the variable is not set.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("MOVARO_EXE_DIR"));
}

QString probe(const QString& path, const QString& entries, const QString& streams) {
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (!streams.isEmpty()) {
        args << QStringLiteral("-select_streams") << streams;
    }
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
         << QStringLiteral("default=nw=1") << path;
    // The exit code is dropped and error text is merged in, so after a failure the result holds
    // ffprobe's message instead of "key=value" lines.
    return run(QStringLiteral("ffprobe"), args).output;
}

} // namespace fixtures
