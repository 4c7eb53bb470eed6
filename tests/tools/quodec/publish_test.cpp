// The built transcoder writes each output under a hidden, locked part file and publishes it
// only when whole: seen from outside while it runs, when it is stopped, when the name is
// taken meanwhile, when two runs want one name, and when the disk fills or the folder goes.
// A clip with a long gap in its times keeps a run busy for a few seconds while its input
// stays small; a run is held with SIGSTOP where the test acts in the middle of it.

#include "damaged_flv.h"
#include "part_file.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quodec_test;

namespace {

// The clip's recording pauses this long after its second second.
constexpr qint64 GapMs = 60 * 1000;
// The four seconds of the clip plus the 60 second pause: 4.0 + 60000 / 1000.0 = 64.0, the length
// every whole output is measured against.
constexpr double GapClipSeconds = 4.0 + GapMs / 1000.0;

// A run of the transcoder the test can watch, hold and stop.
class QuodecRun final {
public:
    // Errors and normal output share one channel, so a single text holds both in the order they
    // were read. Waiting for the start makes pid() usable at once, which partPath needs. A start
    // that fails shows up later, as waitFor returning false.
    explicit QuodecRun(const QStringList& args) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(fixtures::exeDir() + QStringLiteral("/Quodec"), QStringList{token()} + args);
        process_.waitForStarted(10000);
        process_.closeWriteChannel();
    }
    // A failed ASSERT leaves the test early, perhaps while the child is still held by SIGSTOP. The
    // child is continued, killed and waited for here, so that it does not go on writing into the
    // suite's folder.
    ~QuodecRun() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGCONT);
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QuodecRun(const QuodecRun&) = delete;
    QuodecRun& operator=(const QuodecRun&) = delete;

    // Valid only while the child runs: QProcess gives 0 for a process that is not running, and
    // kill() takes 0 as the caller's whole process group. The tests therefore signal after waitFor
    // has succeeded.
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    void signal(int number) const { ::kill(pid(), number); }

    // Waits until the file exists while the run goes on; false when the run ends first or
    // the time is up.
    bool waitFor(const QString& path, int limitMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(path)) {
            if (process_.state() == QProcess::NotRunning || clock.elapsed() > limitMs) {
                return false;
            }
            // This is both the pause between two looks at the file and the step that lets QProcess
            // notice output and the child's end, since no event loop runs here. Without it state()
            // would not change.
            process_.waitForReadyRead(5);
            output_ += process_.readAll();
        }
        return true;
    }

    // Adds what is still unread to what waitFor took, so the result holds the output from the
    // start. An exit code of -1 stands for death by a signal or crash, which keeps a run that
    // handled SIGTERM and returned 1 apart from one that was simply killed.
    fixtures::RunResult finish(int limitMs = 120000) {
        fixtures::RunResult result;
        result.finished = process_.waitForFinished(limitMs);
        output_ += process_.readAll();
        result.output = QString::fromUtf8(output_);
        result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        return result;
    }

private:
    QProcess process_;
    // Kept as raw bytes until finish() decodes them in one go; a UTF-8 character split over two
    // reads stays whole that way.
    QByteArray output_;
};

// The part lies in the output's own folder, under a name the shared helper derives from the file
// name and the process id. Tests can thus compute it as soon as the run has started.
QString partPath(const QString& output, pid_t pid) {
    const QFileInfo info(output);
    return info.path() + QLatin1Char('/') +
           QString::fromStdString(partFileName(info.fileName().toStdString(), pid));
}

// Whether another process holds the file's lock.
bool lockedByOther(const QString& path) {
    // The file is opened anew because flock() locks belong to an open file description: a fresh
    // one conflicts with the owner's lock. A file that cannot be opened counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB makes the attempt fail at once instead of waiting for the owner. If it succeeds, the
    // close below gives the lock back.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// Hidden entries must be listed, or a part file left behind would go unnoticed. The order by name
// lets the tests compare with a fixed list; a folder that does not exist gives an empty one.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The path the run printed on its "Output file:" line, read back as the application does.
QString publishedPath(const QString& output) {
    // With the multiline option ^ and $ match at each line, and the dot stops at a line feed. A
    // line feed within a name survives because it is printed as %0A.
    static const QRegularExpression line(QStringLiteral("^Output file: (.*)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(output);
    if (!match.hasMatch()) {
        return {};
    }
    // Unescaping works on bytes, before the UTF-8 decoding, so a character written as several
    // escaped bytes comes together again. "100%25%0Aclip.mp4" becomes "100%", a line feed and
    // "clip.mp4".
    QByteArray bytes = match.captured(1).toUtf8();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The source clips are made once and only read afterwards; each test writes into a folder of its
// own name, so leftovers of one cannot disturb the listing of another.
class QuodecPublish : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        fixtures::ClipShape shape;
        shape.seconds = 4.0;
        shape.width = 160;
        shape.height = 120;
        ASSERT_TRUE(fixtures::makeClip(path(QStringLiteral("clip.flv")), shape));
        testfiles::writeAll(path(QStringLiteral("gap.flv")),
                            damaged_flv::retimed(fileBytes(path(QStringLiteral("clip.flv"))),
                                                 [](const damaged_flv::Tag& tag) {
                                                     // A tag at 1999 ms keeps its time, one at 2000 ms
                                                     // moves to 62000 ms. The file gains no data, only a
                                                     // jump in its time stamps.
                                                     return tag.milliseconds >= 2000
                                                                ? tag.milliseconds + GapMs
                                                                : tag.milliseconds;
                                                 }));
    }
    // Deleting the QTemporaryDir removes the folder with everything the tests wrote.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    // A folder of the test's own, so that what is left in it can be listed whole.
    static QString folder(const QString& name) {
        // mkpath also creates missing parents, which "vanishing/sub" relies on.
        QDir(dir_->path()).mkpath(name);
        return path(name);
    }

    // The busy job, into `output`, with `extra` options in front.
    static QStringList gapJob(const QString& output, const QStringList& extra = {}) {
        // The launch token is not part of the list: QuodecRun puts it in front, and the full disk
        // test, which starts the program through a shell, adds it itself.
        return extra + QStringList{QStringLiteral("-i"),
                                   path(QStringLiteral("gap.flv")),
                                   QStringLiteral("-vcodec"),
                                   QStringLiteral("mpeg4"),
                                   QStringLiteral("-s"),
                                   QStringLiteral("160*120"),
                                   output};
    }

    // Static because the suite's set-up runs before any fixture object exists.
    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecPublish::dir_ = nullptr;

} // namespace

TEST_F(QuodecPublish, PartIsHiddenAndLockedAndTheNameEmptyUntilTheEnd) {
    // Any name: the printed line gives it back whole, failure words and all.
    const QString out = folder(QStringLiteral("alone"));
    // The name holds a failure word, the escape character itself and a line feed, the three things
    // that could upset a reader of the output.
    const QString output = out + QStringLiteral("/Error 100%\nclip.mp4");
    QuodecRun run(gapJob(output));
    const QString part = partPath(output, run.pid());
    ASSERT_TRUE(run.waitFor(part)) << run.finish().output.toStdString();
    // Held, the run cannot publish or finish between the checks below. A stopped process keeps its
    // locks, so the part must still look owned.
    run.signal(SIGSTOP);
    EXPECT_EQ(entries(out), QStringList{QFileInfo(part).fileName()});
    EXPECT_TRUE(lockedByOther(part));
    EXPECT_FALSE(removeOwnerlessPart(part.toStdString())) << "a running owner's part stays";
    run.signal(SIGCONT);

    const auto result = run.finish();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(entries(out), QStringList{QFileInfo(output).fileName()});
    EXPECT_NEAR(formatDuration(output), GapClipSeconds, 0.2);

    EXPECT_EQ(publishedPath(result.output), output);
    EXPECT_TRUE(result.output.contains(QStringLiteral("Output file: ") + out +
                                       QStringLiteral("/Error 100%25%0Aclip.mp4\n")))
        << result.output.toStdString();
    // The path has to come before the closing summary. A missing "global" gives -1 and fails the
    // comparison too.
    const auto outputLine = result.output.indexOf(QStringLiteral("Output file: "));
    EXPECT_LT(outputLine, result.output.indexOf(QStringLiteral("global")));
    EXPECT_TRUE(result.output.contains(QRegularExpression(QStringLiteral("note: published in "
                                                                         "\\d+\\.\\d ms\n"))));
    // The path's line is the only one the caller must not search for failure words.
    QString others = result.output;
    others.remove(QRegularExpression(QStringLiteral("Output file: [^\n]*\n")));
    EXPECT_TRUE(failureWordsIn(others).isEmpty()) << result.output.toStdString();
}

TEST_F(QuodecPublish, AStoppedRunLeavesNeitherPartNorOutput) {
    // Each signal gets its own folder, so the empty listing at the end speaks for that run alone.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const QString out = folder(QStringLiteral("stopped%1").arg(number));
        const QString output = out + QStringLiteral("/clip.mp4");
        QuodecRun run(gapJob(output));
        ASSERT_TRUE(run.waitFor(partPath(output, run.pid())));
        run.signal(number);
        const auto result = run.finish(20000);
        EXPECT_TRUE(result.finished);
        // 1 rather than -1: the run caught the signal and ended by itself, which is what gives it
        // the chance to clean up.
        EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("stopped before its end")))
            << result.output.toStdString();
        EXPECT_EQ(entries(out), QStringList{});
    }
}

TEST_F(QuodecPublish, OverwritingKeepsTheOldFileWholeUntilTheNewOneIsDone) {
    const QString out = folder(QStringLiteral("overwrite"));
    const QString output = out + QStringLiteral("/clip.mp4");
    const QByteArray old = QByteArrayLiteral("an earlier conversion's bytes");
    testfiles::writeAll(output, old);

    // The first run is stopped halfway to show that -y alone does not cost the old file; the
    // second goes through and replaces it.
    QuodecRun stopped(gapJob(output, {QStringLiteral("-y")}));
    ASSERT_TRUE(stopped.waitFor(partPath(output, stopped.pid())));
    stopped.signal(SIGINT);
    EXPECT_EQ(stopped.finish().exitCode, 1);
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("clip.mp4")});
    EXPECT_EQ(fileBytes(output), old);

    QuodecRun finished(gapJob(output, {QStringLiteral("-y")}));
    ASSERT_TRUE(finished.waitFor(partPath(output, finished.pid())));
    EXPECT_EQ(fileBytes(output), old) << "the old file stays whole while the new one is made";
    const auto result = finished.finish();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("clip.mp4")});
    EXPECT_NEAR(formatDuration(output), GapClipSeconds, 0.2);
}

TEST_F(QuodecPublish, ANameTakenDuringTheRun) {
    struct Case {
        const char* clash; // nullptr: no -clash
        const char* published;
    };
    const Case cases[] = {
        {"new", "clip(new).mp4"},
        {"number", "clip-1.mp4"},
        {nullptr, nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clash != nullptr ? c.clash : "no -clash");
        const QString out = folder(QStringLiteral("taken%1").arg(number++));
        const QString output = out + QStringLiteral("/clip.mp4");
        const QStringList clash =
            c.clash != nullptr ? QStringList{QStringLiteral("-clash"), QString::fromLatin1(c.clash)}
                               : QStringList{};
        QuodecRun run(gapJob(output, clash));
        ASSERT_TRUE(run.waitFor(partPath(output, run.pid())));
        run.signal(SIGSTOP);
        // The file appears only after the part exists, so the clash arises in the middle of the
        // run and not at its start.
        testfiles::writeAll(output, "another program's file");
        run.signal(SIGCONT);
        const auto result = run.finish();

        EXPECT_EQ(fileBytes(output), QByteArray("another program's file"));
        QStringList expected{QStringLiteral("clip.mp4")};
        if (c.published != nullptr) {
            ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
            const QString published = out + QLatin1Char('/') + QString::fromUtf8(c.published);
            EXPECT_EQ(publishedPath(result.output), published);
            EXPECT_NEAR(formatDuration(published), GapClipSeconds, 0.2);
            expected << QString::fromUtf8(c.published);
        } else {
            // With neither -clash nor -y the run gives up its own result and leaves the other
            // program's file alone.
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.output.contains(
                QStringLiteral("Unable to write \"%1\": the file already exists and is kept "
                               "(-y allows overwriting)")
                    .arg(output)))
                << result.output.toStdString();
            EXPECT_FALSE(result.output.contains(QStringLiteral("Output file:")));
        }
        // Needed because "clip.mp4" was put in first, while '(' and '-' both sort before '.', so
        // the published name comes ahead of it in the listing.
        expected.sort();
        EXPECT_EQ(entries(out), expected);
    }
}

TEST_F(QuodecPublish, TwoRunsAtOnceIntoOneNameMakeTwoWholeFiles) {
    const QString out = folder(QStringLiteral("both"));
    const QString output = out + QStringLiteral("/clip.mp4");
    const QStringList job = gapJob(output, {QStringLiteral("-clash"), QStringLiteral("number")});
    QuodecRun first(job);
    QuodecRun second(job);
    const auto one = first.finish();
    const auto two = second.finish();
    ASSERT_EQ(one.exitCode, 0) << one.output.toStdString();
    ASSERT_EQ(two.exitCode, 0) << two.output.toStdString();
    // Either run may win the plain name, so the two paths are sorted before they are compared.
    QStringList published{publishedPath(one.output), publishedPath(two.output)};
    published.sort();
    EXPECT_EQ(published, (QStringList{out + QStringLiteral("/clip-1.mp4"), output}));
    EXPECT_EQ(entries(out),
              (QStringList{QStringLiteral("clip-1.mp4"), QStringLiteral("clip.mp4")}));
    for (const QString& file : published) {
        EXPECT_NEAR(formatDuration(file), GapClipSeconds, 0.2) << file.toStdString();
    }
}

TEST_F(QuodecPublish, AFolderThatGoesDuringTheRunIsToldAndNothingIsLeft) {
    const QString out = folder(QStringLiteral("vanishing/sub"));
    const QString output = out + QStringLiteral("/clip.mp4");
    QuodecRun run(gapJob(output));
    ASSERT_TRUE(run.waitFor(partPath(output, run.pid())));
    run.signal(SIGSTOP);
    // Linux allows removing a folder whose files are still open, so the held run goes on with a
    // part that no longer has a name.
    ASSERT_TRUE(QDir(out).removeRecursively());
    run.signal(SIGCONT);
    const auto result = run.finish();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(
        result.output.contains(QStringLiteral("Unable to write to the folder \"%1\": ").arg(out)))
        << result.output.toStdString();
    // The parent is listed since the folder itself is gone; an empty result also shows that the
    // run did not create it again.
    EXPECT_EQ(entries(path(QStringLiteral("vanishing"))), QStringList{});
}

// A small file system of its own (tmpfs in a private mount namespace) fills up during the run.
TEST_F(QuodecPublish, AFullDiskIsToldAndNothingIsLeft) {
    // Tries the namespace with a harmless command first, so a system that forbids it skips the
    // test instead of failing it.
    if (fixtures::run(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")})
            .exitCode != 0) {
        GTEST_SKIP() << "no private mount namespace can be made here (unshare -rm)";
    }
    const QString small = folder(QStringLiteral("small"));
    const QString output = small + QStringLiteral("/clip.mp4");
    // The first argument is the folder to mount on, the rest is the command. What is left must be
    // listed inside the script, because the mount vanishes with its namespace. Code 97 marks a
    // failed mount; otherwise the transcoder's own code is passed on.
    const QString script = QStringLiteral(
        "dir=$1; shift; mount -t tmpfs -o size=48k tmpfs \"$dir\" || exit 97; \"$@\"; code=$?; "
        "echo \"left:[$(ls -A \"$dir\")]\"; exit $code");
    const auto result =
        fixtures::run(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  script, QStringLiteral("sh"), small,
                                  fixtures::exeDir() + QStringLiteral("/Quodec"), token()} +
                          gapJob(output),
                      60000);
    if (result.exitCode == 97) {
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << result.output.toStdString();
    }
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(
        QStringLiteral("Error: The destination disk is full: \"%1\"\n").arg(small)))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("left:[]"))) << result.output.toStdString();
    // Seen from outside the namespace this is the folder beneath the mount, which must have stayed
    // empty as well.
    EXPECT_EQ(entries(small), QStringList{});
}
