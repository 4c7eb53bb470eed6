// `Movaro --convert` as scripts run it: a process of its own, without a display.
#include "media_fixtures.h"
#include "qt_printers.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class CliConvert : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        home = temp.filePath(QStringLiteral("home"));
        out = temp.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(home));
        fixtures::ClipShape small;
        small.seconds = 2;
        small.width = 160;
        small.height = 120;
        for (const char* name : {"a.flv", "b.flv", "c.flv"}) {
            ASSERT_TRUE(fixtures::makeClip(source(name), small));
        }
    }

    QString source(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // The environment of a script on a server: its own home, no display at all.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    struct Ended {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Ended movaro(const QStringList& args, int limitMs = 120000) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(fixtures::exeDir() + QStringLiteral("/Movaro"), args);
        EXPECT_TRUE(process.waitForFinished(limitMs));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    QTemporaryDir temp;
    QString home;
    QString out;
};

TEST_F(CliConvert, ConvertsWithTheChosenProfileAndLevelsAndSummarisesInJson) {
    const Ended listed = movaro({QStringLiteral("--list-profiles")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList profiles =
        QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(profiles.size(), 12);

    const Ended ended =
        movaro({QStringLiteral("--convert"), QStringLiteral("--profile"), profiles.at(1),
                QStringLiteral("--video-quality"), QStringLiteral("low"), QStringLiteral("--dest"),
                out, QStringLiteral("--json"), source("a.flv"), source("b.flv")});
    ASSERT_EQ(ended.exitCode, 0) << ended.err.toStdString() << ended.out.toStdString();
    QJsonParseError error{};
    const QJsonDocument summary = QJsonDocument::fromJson(ended.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ended.out.toStdString();
    EXPECT_EQ(summary[QStringLiteral("converted")].toInt(), 2);
    const QJsonArray files = summary[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 2);
    for (const QJsonValue& file : files) {
        EXPECT_EQ(file[QStringLiteral("result")].toString(), QStringLiteral("converted"));
        const QString output = file[QStringLiteral("output")].toString();
        EXPECT_TRUE(output.startsWith(out)) << output.toStdString();
        EXPECT_FALSE(
            fixtures::probe(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0"))
                .isEmpty())
            << output.toStdString();
    }

    // The same names again: "(new)" beside them, or replaced with --overwrite.
    EXPECT_EQ(movaro({QStringLiteral("--convert"), QStringLiteral("--dest"), out, source("a.flv")})
                  .exitCode,
              0);
    const QStringList names = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(names.filter(QStringLiteral("(new)")).size(), 1) << names.join(' ').toStdString();
    EXPECT_EQ(movaro({QStringLiteral("--convert"), QStringLiteral("--overwrite"),
                      QStringLiteral("--dest"), out, source("b.flv")})
                  .exitCode,
              0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), names.size());
}

TEST_F(CliConvert, ARefusedFileIsReportedAndSkippedAndBadUsageIsTwo) {
    testfiles::writeAll(source("notes.flv"), "this is not a video\n");
    const Ended ended = movaro({QStringLiteral("--convert"), QStringLiteral("--dest"), out,
                                QStringLiteral("--json"), source("notes.flv"), source("a.flv")});
    EXPECT_EQ(ended.exitCode, 1) << ended.err.toStdString();
    const QJsonDocument summary = QJsonDocument::fromJson(ended.out);
    const QJsonArray files = summary[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 2) << ended.out.toStdString();
    QStringList results;
    for (const QJsonValue& file : files) {
        results << QFileInfo(file[QStringLiteral("source")].toString()).fileName() +
                       QLatin1Char(':') + file[QStringLiteral("result")].toString();
        if (file[QStringLiteral("result")].toString() == QStringLiteral("refused")) {
            EXPECT_FALSE(file[QStringLiteral("reason")].toString().isEmpty());
        }
    }
    results.sort();
    EXPECT_EQ(results, (QStringList{"a.flv:converted", "notes.flv:refused"}));

    const Ended bad = movaro({QStringLiteral("--convert"), QStringLiteral("--zoom"),
                              QStringLiteral("wide"), source("a.flv")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--zoom")) << bad.err.toStdString();
}

TEST_F(CliConvert, SigtermEndsTheToolAndLeavesNoPartialFile) {
    fixtures::ClipShape longer;
    longer.seconds = 60;
    longer.width = 160;
    longer.height = 120;
    longer.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source("long.flv"), longer));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(fixtures::exeDir() + QStringLiteral("/Movaro"),
                  {QStringLiteral("--convert"), QStringLiteral("--dest"), out, source("long.flv")});
    ASSERT_TRUE(process.waitForStarted());
    const QString output = out + QStringLiteral("/long.mp4");
    for (int look = 0; look < 600 && QFileInfo(output).size() == 0; ++look) {
        QThread::msleep(50);
    }
    ASSERT_GT(QFileInfo(output).size(), 0) << "the conversion never began";
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 143);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(process.readAllStandardOutput().contains("long.flv: stopped"));
}

TEST_F(CliConvert, GnuParallelSpreadsFilesOverSeveralRuns) {
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty()) {
        GTEST_SKIP() << "GNU parallel is not installed";
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(parallel,
                  {QStringLiteral("--will-cite"), QStringLiteral("-j"), QStringLiteral("2"),
                   fixtures::exeDir() + QStringLiteral("/Movaro"), QStringLiteral("--convert"),
                   QStringLiteral("--dest"), out, QStringLiteral(":::"), source("a.flv"),
                   source("b.flv"), source("c.flv")});
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        const QString output = out + QLatin1Char('/') + QString::fromLatin1(name);
        EXPECT_NEAR(fixtures::probe(output, QStringLiteral("format=duration"))
                        .section(QLatin1Char('='), 1)
                        .toDouble(),
                    2.0, 0.2)
            << name;
    }
}

} // namespace
