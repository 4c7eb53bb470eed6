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
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <utility>

namespace {

// Gives each test a temporary folder of its own with a home and three short clips. The destination
// is only named here, not created, so a test that needs something in it beforehand has to make the
// folder itself. Tests that only want the result call movaro(); those that send a signal or run
// two processes at once handle QProcess themselves, with the same environment().
class CliConvert : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        home = temp.filePath(QStringLiteral("home"));
        out = temp.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(home));
        // Two seconds at 160x120 keep each conversion short. Tests that must catch a conversion
        // halfway make a longer clip of their own.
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
        // It starts from the real environment so that PATH and the like still hold.
        // QT_QPA_PLATFORM is removed with the display variables, because a platform set for the
        // test run would otherwise be inherited and hide a tool that cannot start without a
        // display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    // The exit code starts at -1, which none of the tests expects, so a value that was never
    // filled in cannot pass for success.
    struct Ended {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the tool to its end and returns both output streams apart, since the JSON summary is
    // read from one and the messages from the other. A run past the limit is recorded as a failure
    // but does not end the test here; the QProcess destructor then kills the process.
    Ended movaro(const QStringList& args, int limitMs = 120000) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(fixtures::exeDir() + QStringLiteral("/Movaro"), args);
        EXPECT_TRUE(process.waitForFinished(limitMs));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // Waits until a conversion writes the hidden part file of `name` in the destination.
    bool waitForPart(const QString& name) const {
        // 600 looks with 50 ms between them give the tool about 30 seconds to begin. The folder is
        // listed anew each time, and a folder that does not exist yet simply gives an empty list.
        for (int look = 0; look < 600; ++look) {
            const QFileInfoList parts = QDir(out).entryInfoList(
                {QLatin1Char('.') + name + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
            // An empty part file is not enough: bytes in it show that the conversion is under way,
            // so a signal sent next arrives in the middle of the writing.
            if (!parts.isEmpty() && parts.first().size() > 0) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // Removes the whole tree when the test ends, with the home, the sources and the outputs below
    // it.
    QTemporaryDir temp;
    QString home;
    QString out;
};

TEST_F(CliConvert, ConvertsWithTheChosenProfileAndLevelsAndSummarisesInJson) {
    // The names are taken from the tool's own list, one to a line, and go back to --profile
    // unchanged, with the file pattern at their end.
    const Ended listed = movaro({QStringLiteral("--list-profiles")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList profiles =
        QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This must stop the test: below 15 names, mid(12, 3) would return fewer than the three
    // expected.
    ASSERT_GE(profiles.size(), 15);
    // The profiles for today's devices follow the twelve iPod ones.
    EXPECT_EQ(profiles.mid(12, 3),
              QStringList({QStringLiteral("Any device MP4 - keep quality (*.mp4)"),
                           QStringLiteral("Any device MP4 720p (*.mp4)"),
                           QStringLiteral("Smaller files HEVC (*.mp4)")}));

    const Ended ended =
        movaro({QStringLiteral("--convert"), QStringLiteral("--profile"), profiles.at(1),
                QStringLiteral("--video-quality"), QStringLiteral("low"), QStringLiteral("--dest"),
                out, QStringLiteral("--json"), source("a.flv"), source("b.flv")});
    ASSERT_EQ(ended.exitCode, 0) << ended.err.toStdString() << ended.out.toStdString();
    // The parser rejects text before or after the document, so this also proves that with --json
    // nothing else is written to standard output.
    QJsonParseError error{};
    const QJsonDocument summary = QJsonDocument::fromJson(ended.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ended.out.toStdString();
    EXPECT_EQ(summary[QStringLiteral("converted")].toInt(), 2);
    const QJsonArray files = summary[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 2);
    for (const QJsonValue& file : files) {
        EXPECT_EQ(file[QStringLiteral("result")].toString(), QStringLiteral("converted"));
        // A clip without tags or cue points: its picture alone goes along, as the cover.
        EXPECT_EQ(file[QStringLiteral("carried")].toString(), QStringLiteral("cover"));
        const QString output = file[QStringLiteral("output")].toString();
        EXPECT_TRUE(output.startsWith(out)) << output.toStdString();
        // The probe names the codec of the first video stream; an empty answer would mean that the
        // output has no readable picture.
        EXPECT_FALSE(
            fixtures::probe(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0"))
                .isEmpty())
            << output.toStdString();
    }

    // The same names again: "(new)" beside them, or replaced with --overwrite.
    EXPECT_EQ(movaro({QStringLiteral("--convert"), QStringLiteral("--dest"), out, source("a.flv")})
                  .exitCode,
              0);
    // Taken after the second conversion of a.flv, this list is also the measure for the
    // --overwrite run below: replacing b's file must leave the number of names as it is.
    const QStringList names = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(names.filter(QStringLiteral("(new)")).size(), 1) << names.join(' ').toStdString();
    const Ended replaced = movaro({QStringLiteral("--convert"), QStringLiteral("--overwrite"),
                                   QStringLiteral("--no-cover"), QStringLiteral("--json"),
                                   QStringLiteral("--dest"), out, source("b.flv")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), names.size());
    const QJsonValue file =
        QJsonDocument::fromJson(replaced.out)[QStringLiteral("files")].toArray().at(0);
    // Compared as a JSON string and not through toString(), which would also turn a missing key
    // into an empty string. The key has to be there, and empty.
    EXPECT_EQ(file[QStringLiteral("carried")], QJsonValue(QString())) << replaced.out.toStdString();
    // No stream is selected here, so all of them are listed. A cover would appear as a further
    // video stream, so exactly one video and one audio line confirm --no-cover in the file itself.
    EXPECT_EQ(fixtures::probe(file[QStringLiteral("output")].toString(),
                              QStringLiteral("stream=codec_type"))
                  .trimmed(),
              QStringLiteral("codec_type=video\ncodec_type=audio"));
}

// A stream that already fits the profile is copied, and the summary says so per file; with
// --no-copy every stream is encoded and nothing is told.
TEST_F(CliConvert, StreamsThatFitAreCopiedUnlessForbidden) {
    // H.264 with AAC-LC below the first profile's sound rate, as web video came.
    const auto made =
        fixtures::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"),       QStringLiteral("error"),
                       QStringLiteral("-f"),       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),       QStringLiteral("testsrc=s=160x120:d=2"),
                       QStringLiteral("-f"),       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),       QStringLiteral("sine=d=2:r=44100"),
                       QStringLiteral("-ac"),      QStringLiteral("2"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                       QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                       QStringLiteral("-c:a"),     QStringLiteral("aac"),
                       QStringLiteral("-b:a"),     QStringLiteral("96k"),
                       source("fits.flv")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // The options are added to a common command line; the streams are the whole object expected in
    // the summary, so an extra entry fails as well as a missing one.
    struct Case {
        QStringList options;
        QJsonObject streams;
    };
    // Without options the default profile applies: it wants another picture codec but can take the
    // sound, so one file shows both outcomes. An empty object stands for a summary that tells
    // nothing about streams.
    const Case cases[] = {
        {{},
         QJsonObject{{QStringLiteral("picture"), QStringLiteral("encoded: another codec asked")},
                     {QStringLiteral("sound"), QStringLiteral("copied")}}},
        {{QStringLiteral("--no-copy")}, QJsonObject{}},
        // The general MP4 form takes the source's H.264 High picture as it is.
        {{QStringLiteral("--profile"), QStringLiteral("Any device MP4 - keep quality (*.mp4)")},
         QJsonObject{{QStringLiteral("picture"), QStringLiteral("copied")},
                     {QStringLiteral("sound"), QStringLiteral("copied")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const Ended ended =
            movaro(QStringList{QStringLiteral("--convert"), QStringLiteral("--dest"), out,
                               QStringLiteral("--json")} +
                   c.options + QStringList{source("fits.flv")});
        ASSERT_EQ(ended.exitCode, 0) << ended.err.toStdString() << ended.out.toStdString();
        const QJsonArray files =
            QJsonDocument::fromJson(ended.out)[QStringLiteral("files")].toArray();
        ASSERT_EQ(files.size(), 1) << ended.out.toStdString();
        // toObject() gives an empty object for a missing key too, so the --no-copy case passes
        // whether the key is left out or empty.
        EXPECT_EQ(files.at(0)[QStringLiteral("streams")].toObject(), c.streams)
            << ended.out.toStdString();
        // The runs share one destination without --overwrite, so a later one may have to take
        // another name. The path is therefore read from the summary and not put together here.
        const QString output = files.at(0)[QStringLiteral("output")].toString();
        // The sound is AAC whether it was copied or encoded, so this holds for each case.
        EXPECT_EQ(
            fixtures::probe(output, QStringLiteral("stream=codec_name"), QStringLiteral("a:0")),
            QStringLiteral("codec_name=aac\n"));
    }
}

TEST_F(CliConvert, ARefusedFileIsReportedAndSkippedAndBadUsageIsTwo) {
    // The name has a video's ending but the content is text, so it can only be refused for what is
    // inside.
    testfiles::writeAll(source("notes.flv"), "this is not a video\n");
    // Never opened: a FIFO would hold the probe until someone writes into it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source("fifo.flv")).constData(), 0600), 0);
    // The good file stands between refused ones, which shows that a refusal does not end the run.
    const Ended ended = movaro({QStringLiteral("--convert"), QStringLiteral("--dest"), out,
                                QStringLiteral("--json"), source("notes.flv"), source("a.flv"),
                                source("missing.flv"), source("fifo.flv")});
    // One converted file does not make the run a success: the refused ones turn the exit code to
    // 1.
    EXPECT_EQ(ended.exitCode, 1) << ended.err.toStdString();
    // Each refused file is named on standard error with its reason.
    EXPECT_TRUE(
        ended.err.contains(QFile::encodeName(source("missing.flv")) + " is refused: no such file"))
        << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains(QFile::encodeName(source("fifo.flv")) +
                                   " is refused: not a regular file"))
        << ended.err.toStdString();
    const QJsonDocument summary = QJsonDocument::fromJson(ended.out);
    const QJsonArray files = summary[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 4) << ended.out.toStdString();
    // Each file becomes one word such as "a.flv:converted". The words are sorted before the
    // comparison, so this test does not depend on the order of the summary.
    QStringList results;
    for (const QJsonValue& file : files) {
        results << QFileInfo(file[QStringLiteral("source")].toString()).fileName() +
                       QLatin1Char(':') + file[QStringLiteral("result")].toString();
        if (file[QStringLiteral("result")].toString() == QStringLiteral("refused")) {
            EXPECT_FALSE(file[QStringLiteral("reason")].toString().isEmpty());
        }
    }
    results.sort();
    EXPECT_EQ(results, (QStringList{"a.flv:converted", "fifo.flv:refused", "missing.flv:refused",
                                    "notes.flv:refused"}));

    // Bad usage has its own code, 2, so a script can tell a wrong command line from files that
    // were refused. The message must name the option at fault.
    const Ended bad = movaro({QStringLiteral("--convert"), QStringLiteral("--zoom"),
                              QStringLiteral("wide"), source("a.flv")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--zoom")) << bad.err.toStdString();
}

TEST_F(CliConvert, SigtermEndsTheToolAndLeavesNoPartialFile) {
    // 60 seconds at 10 frames a second make 600 frames, enough work for the conversion to be still
    // running when the signal arrives.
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
    // The file is written under a hidden name of its own until it is whole.
    ASSERT_TRUE(waitForPart(QStringLiteral("long.mp4"))) << "the conversion never began";
    // The final name must not exist while the part file grows, or another program could pick up
    // half a video.
    EXPECT_FALSE(QFileInfo::exists(output));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15000));
    // 143 is 128 + 15, the number shells report for SIGTERM. Here the tool exits with it on its
    // own, after it has removed its part file and printed its report.
    EXPECT_EQ(process.exitCode(), 143);
    EXPECT_FALSE(QFileInfo::exists(output));
    // Hidden entries must be asked for: the part file's name begins with a dot, and a plain
    // listing would miss one left behind.
    EXPECT_TRUE(
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(process.readAllStandardOutput().contains("long.flv: stopped"));
}

TEST_F(CliConvert, AFolderConvertsWhileItIsAddedAndSigtermStopsBoth) {
    // The first file of a folder converts while the files after it are still being probed.
    fixtures::ClipShape longer;
    longer.seconds = 60;
    longer.width = 160;
    longer.height = 120;
    longer.fps = 10;
    // The long clip comes first, as '-' sorts before '0', and 150 short copies named 001.flv to
    // 150.flv follow, so that adding them takes a while.
    const QString folder = temp.filePath(QStringLiteral("archive"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(fixtures::makeClip(folder + QStringLiteral("/0-long.flv"), longer));
    for (int i = 1; i <= 150; ++i) {
        ASSERT_TRUE(QFile::copy(
            source("a.flv"), folder + QStringLiteral("/%1.flv").arg(i, 3, 10, QLatin1Char('0'))));
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    // With one job the long clip holds the only place, so no later file can be converted before
    // the signal.
    process.start(fixtures::exeDir() + QStringLiteral("/Movaro"),
                  {QStringLiteral("--convert"), QStringLiteral("--jobs"), QStringLiteral("1"),
                   QStringLiteral("--json"), QStringLiteral("--dest"), out, folder});
    ASSERT_TRUE(waitForPart(QStringLiteral("0-long.mp4"))) << "the conversion never began";
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 143);
    EXPECT_TRUE(
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    const QJsonDocument summary = QJsonDocument::fromJson(process.readAllStandardOutput());
    const QJsonArray files = summary[QStringLiteral("files")].toArray();
    // The number of files is left open, because it depends on how many had been added when the
    // signal came.
    ASSERT_FALSE(files.isEmpty());
    // In the folder's order, each file once; none converted, the first one stopped.
    EXPECT_TRUE(
        files[0][QStringLiteral("source")].toString().endsWith(QStringLiteral("0-long.flv")));
    EXPECT_EQ(files[0][QStringLiteral("result")].toString(), QStringLiteral("stopped"));
    EXPECT_EQ(summary[QStringLiteral("converted")].toInt(), 0);
    // Files that were stopped or never begun count as failed, so the two totals still add up to
    // the number of files.
    EXPECT_EQ(summary[QStringLiteral("failed")].toInt(), files.size());
    // Starts at 1 because the long clip is at 0. From there index and name agree, files[7] being
    // 007.flv, so a file that is missing, doubled or out of place shifts the names and fails.
    for (qsizetype i = 1; i < files.size(); ++i) {
        EXPECT_TRUE(files[i][QStringLiteral("source")].toString().endsWith(
            QStringLiteral("/%1.flv").arg(i, 3, 10, QLatin1Char('0'))))
            << files[i][QStringLiteral("source")].toString().toStdString();
    }
}

TEST_F(CliConvert, TwoRunsOfSameNamedSourcesIntoOneFolderWriteTwoWholeFiles) {
    // As GNU parallel spreading an archive does: two folders, one file name.
    for (const auto& [folder, seconds] : {std::pair{"one", 2.0}, std::pair{"two", 3.0}}) {
        // The lengths differ, 2 and 3 seconds, so that each output can later be matched to its
        // source although the names are the same.
        fixtures::ClipShape clip;
        clip.seconds = seconds;
        clip.width = 160;
        clip.height = 120;
        ASSERT_TRUE(QDir().mkpath(temp.filePath(QString::fromLatin1(folder))));
        ASSERT_TRUE(fixtures::makeClip(
            temp.filePath(QString::fromLatin1(folder) + QStringLiteral("/clip.flv")), clip));
    }
    QProcess first;
    QProcess second;
    // Both processes are started before either is waited for, so that they can compete for the
    // same name in the destination. The pairs hold pointers because a QProcess cannot be copied.
    for (auto [process, folder] : {std::pair{&first, "one"}, std::pair{&second, "two"}}) {
        process->setProcessEnvironment(environment());
        process->start(fixtures::exeDir() + QStringLiteral("/Movaro"),
                       {QStringLiteral("--convert"), QStringLiteral("--json"),
                        QStringLiteral("--dest"), out,
                        temp.filePath(QString::fromLatin1(folder) + QStringLiteral("/clip.flv"))});
    }
    QMap<double, QString> outputs; // by the length of the source
    for (auto [process, seconds] : {std::pair{&first, 2.0}, std::pair{&second, 3.0}}) {
        ASSERT_TRUE(process->waitForFinished(120000));
        const QByteArray json = process->readAllStandardOutput();
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        const QJsonArray files = QJsonDocument::fromJson(json)[QStringLiteral("files")].toArray();
        ASSERT_EQ(files.size(), 1) << json.toStdString();
        EXPECT_EQ(files[0][QStringLiteral("result")].toString(), QStringLiteral("converted"));
        outputs.insert(seconds, files[0][QStringLiteral("output")].toString());
    }
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_NE(outputs[2.0], outputs[3.0]);
    // With hidden files included, two names mean that both results are there and neither run left
    // a part file.
    const QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names.size(), 2) << names.join(QLatin1Char(' ')).toStdString();
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
        // Decodes the whole file and throws the result away. At this log level ffmpeg prints
        // errors only, so any output at all points to a damaged file.
        const fixtures::RunResult decoded = fixtures::run(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), it.value(),
             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        EXPECT_EQ(decoded.exitCode, 0) << it.value().toStdString();
        EXPECT_TRUE(decoded.output.trimmed().isEmpty()) << decoded.output.toStdString();
        // The probe answers "duration=" and a number, and the section after '=' is that number. A
        // tolerance of 0.2 allows for rounding to whole frames but not for mixed-up outputs, which
        // would be a full second off.
        EXPECT_NEAR(fixtures::probe(it.value(), QStringLiteral("format=duration"))
                        .section(QLatin1Char('='), 1)
                        .toDouble(),
                    it.key(), 0.2)
            << it.value().toStdString();
    }
}

TEST_F(CliConvert, AnOverwriteStoppedBySigintLeavesTheOldFileAsItWas) {
    fixtures::ClipShape longer;
    longer.seconds = 60;
    longer.width = 160;
    longer.height = 120;
    longer.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source("long.flv"), longer));
    // The folder is made here because the earlier file has to be in place before the tool starts.
    ASSERT_TRUE(QDir().mkpath(out));
    const QString old = out + QStringLiteral("/long.mp4");
    const QByteArray oldBytes = "the user's earlier file\n";
    testfiles::writeAll(old, oldBytes);

    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(fixtures::exeDir() + QStringLiteral("/Movaro"),
                  {QStringLiteral("--convert"), QStringLiteral("--overwrite"),
                   QStringLiteral("--dest"), out, source("long.flv")});
    ASSERT_TRUE(waitForPart(QStringLiteral("long.mp4"))) << "the conversion never began";
    // Checked while the part file is being written: the old file must not be emptied or moved when
    // the conversion begins, only replaced at its end.
    EXPECT_EQ(testfiles::readAll(old), oldBytes);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(15000));
    // 130 is 128 + 2, for SIGINT.
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_EQ(testfiles::readAll(old), oldBytes);
    // The exact list, hidden names included, shows that the old file is all that remains.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("long.mp4")});

    // Left to finish, it replaces the old file with the whole new one.
    testfiles::writeAll(out + QStringLiteral("/a.mp4"), oldBytes);
    const Ended again = movaro({QStringLiteral("--convert"), QStringLiteral("--overwrite"),
                                QStringLiteral("--dest"), out, source("a.flv")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Text that differs from the old bytes shows that the file was replaced, and the next check
    // that the result did not go to a name beside it.
    EXPECT_NE(testfiles::readAll(out + QStringLiteral("/a.mp4")), oldBytes);
    EXPECT_FALSE(QDir(out).entryList(QDir::Files).join(' ').contains(QStringLiteral("(new)")));
}

TEST_F(CliConvert, ADestinationWithoutRoomFailsTheJobAndLeavesTheFolderAsItWas) {
    // A small tmpfs of its own, in a mount namespace of its own so the machine never sees it.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString small = temp.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    // After sh -c the next argument becomes $0, which is why a plain "sh" is passed before the
    // folder; the folder is then $1.
    const QString probe = QStringLiteral("mount -t tmpfs -o size=512k movaro-test \"$1\"");
    // Tries the mount alone first. unshare -r makes the user root inside a new user namespace and
    // -m adds a mount namespace; where the system forbids this, the test is skipped and not
    // failed. The mount ends with that shell, so the script below mounts again.
    if (unshare.isEmpty() ||
        QProcess::execute(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"),
                                    QStringLiteral("-c"), probe, QStringLiteral("sh"), small}) !=
            0) {
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace here (unshare -rm)";
    }
    // $2 is the tool and $3 the source. The exit code is saved at once, since echo would overwrite
    // $?, and the semicolons let the listing run after a failure. ls has to run inside the script:
    // the tmpfs cannot be seen from this process. Its -A option shows hidden names, so a leftover
    // part file would appear.
    const QString script =
        probe + QStringLiteral(" && touch \"$1/kept\" && \"$2\" --convert --json --dest \"$1\" "
                               "\"$3\"; status=$?; echo \"status=$status\"; ls -A \"$1\"");
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                            script, QStringLiteral("sh"), small,
                            fixtures::exeDir() + QStringLiteral("/Movaro"), source("a.flv")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString printed = QString::fromUtf8(process.readAllStandardOutput());
    // Standard output holds the JSON summary, the status line and the listing together, so it is
    // searched as text and not parsed.
    EXPECT_TRUE(printed.contains(QStringLiteral("\"result\": \"failed\"")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Not enough space in %1: about").arg(small)))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("status=1"))) << printed.toStdString();
    // Only what was there before.
    EXPECT_TRUE(printed.trimmed().endsWith(QStringLiteral("status=1\nkept")))
        << printed.toStdString();
}

TEST_F(CliConvert, GnuParallelSpreadsFilesOverSeveralRuns) {
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty()) {
        GTEST_SKIP() << "GNU parallel is not installed";
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    // Each file after ":::" is appended to the command in turn, which gives three runs, at most
    // two at a time, into one destination. --will-cite keeps parallel's citation notice away.
    process.start(parallel,
                  {QStringLiteral("--will-cite"), QStringLiteral("-j"), QStringLiteral("2"),
                   fixtures::exeDir() + QStringLiteral("/Movaro"), QStringLiteral("--convert"),
                   QStringLiteral("--dest"), out, QStringLiteral(":::"), source("a.flv"),
                   source("b.flv"), source("c.flv")});
    ASSERT_TRUE(process.waitForFinished(180000));
    // parallel exits with 0 only if each of its jobs did.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        const QString output = out + QLatin1Char('/') + QString::fromLatin1(name);
        // Each output must last as long as its 2 second source, so a file cut short fails even
        // when its run reported success.
        EXPECT_NEAR(fixtures::probe(output, QStringLiteral("format=duration"))
                        .section(QLatin1Char('='), 1)
                        .toDouble(),
                    2.0, 0.2)
            << name;
    }
}

} // namespace
