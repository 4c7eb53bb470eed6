// The progress text while the transcoder works without reading: filling a long gap in the
// time stamps and rewriting the finished file for fast start. The application ends a job
// that stays silent too long, so the lines must keep coming.

#include "damaged_flv.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quodec_test;

namespace {

// Far more than the application's limit of silence allows at full speed of a slow machine.
constexpr qint64 GapMs = 15 * 60 * 1000;
// "A few seconds": lines are due four times a second, so this leaves room for a busy machine.
constexpr qint64 LongestSilenceMs = 5000;

std::optional<double> timeIn(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral("time=(\\d+\\.\\d\\d) bitrate"));
    const auto match = pattern.match(line);
    return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
}

} // namespace

TEST(QuodecProgress, KeepsReportingThroughALongGapAndTheFastStartRewrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clipPath = dir.filePath(QStringLiteral("clip.flv"));
    fixtures::ClipShape shape;
    shape.seconds = 4.0;
    shape.width = 160;
    shape.height = 120;
    ASSERT_TRUE(fixtures::makeClip(clipPath, shape));
    // The recording pauses for 15 minutes after its second second.
    const QByteArray gapped =
        damaged_flv::retimed(testfiles::readAll(clipPath), [](const damaged_flv::Tag& tag) {
            return tag.milliseconds >= 2000 ? tag.milliseconds + GapMs : tag.milliseconds;
        });
    const QString source = dir.filePath(QStringLiteral("gap.flv"));
    testfiles::writeAll(source, gapped);
    const QString output = dir.filePath(QStringLiteral("gap.mp4"));

    const TimedRun run = runQuodecTimed(
        {QStringLiteral("-y"),       QStringLiteral("-i"),       source,
         QStringLiteral("-ss"),      QStringLiteral("00:00:00"), QStringLiteral("-t"),
         QStringLiteral("00:15:04"), QStringLiteral("-vcodec"),  QStringLiteral("libx264"),
         QStringLiteral("-y"),       QStringLiteral("-b"),       QStringLiteral("512k"),
         QStringLiteral("-acodec"),  QStringLiteral("libfaac"),  QStringLiteral("-ac"),
         QStringLiteral("2"),        QStringLiteral("-ar"),      QStringLiteral("44100"),
         QStringLiteral("-ab"),      QStringLiteral("128k"),     QStringLiteral("-qscale"),
         QStringLiteral("6"),        QStringLiteral("-threads"), QStringLiteral("3"),
         QStringLiteral("-s"),       QStringLiteral("160*120"),  output},
        200000);
    ASSERT_TRUE(run.result.finished);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output.toStdString();

    // From the first progress line to the closing summary, which comes after the rewrite,
    // no silence longer than a few seconds.
    std::optional<qint64> previous;
    qint64 longest = 0;
    int insideGap = 0;
    bool summary = false;
    for (const TimedLine& line : run.lines) {
        const auto seconds = timeIn(line.text);
        summary = line.text.contains(QStringLiteral("global"));
        if (!seconds && !summary) {
            continue;
        }
        if (previous) {
            longest = std::max(longest, line.ms - *previous);
        }
        previous = line.ms;
        if (seconds && *seconds > 10.0 && *seconds < GapMs / 1000.0 - 10.0) {
            ++insideGap;
        }
        if (summary) {
            break;
        }
    }
    EXPECT_TRUE(summary) << run.result.output.toStdString();
    EXPECT_LE(longest, LongestSilenceMs);
    // The gap's pictures were reported while they were made, not only once they were done.
    EXPECT_GE(insideGap, 2) << run.result.output.toStdString();
}
