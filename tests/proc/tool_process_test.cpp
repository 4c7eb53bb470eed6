/*
 * Runs ToolProcess against real children: shell scripts written into a temporary folder stand for
 * the tools. A test starts one, collects its output while it runs the Qt event loop, and then
 * checks how the child ends. Waits have a time limit, so a child that hangs shows up as a failed
 * check and not as a blocked run.
 */
#include "proc/tool_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "qt_printers.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A fake tool in a temporary ExeDir: a shell script that prints what the test asks for.
class ToolProcessTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder for its scripts.
    void SetUp() override { ASSERT_TRUE(exeDir.isValid()); }

    void writeTool(const QString& name, const QByteArray& body) {
        testfiles::writeScript(exeDir.filePath(name), body);
    }

    static ToolCommand command(const QString& program, const QStringList& args = {}) {
        return ToolCommand{program, args, program};
    }

    // Reads until `expected` characters arrived or the time limit passed.
    static QString readUntil(ToolProcess& process, qsizetype expected, int limitMs = 10000) {
        QString text;
        QDeadlineTimer deadline(limitMs);
        // Events are processed before each read so that Qt can take in what the child wrote. The
        // result may be longer than asked for, as all waiting text is added, and is shorter when
        // time runs out; the caller's comparison then fails.
        while (text.size() < expected && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            text += process.readWaiting();
            QThread::msleep(5);
        }
        return text;
    }

    // Belongs to the fixture, so the scripts outlive the ToolProcess objects in the test bodies
    // and are deleted after them.
    QTemporaryDir exeDir;
};

} // namespace

TEST_F(ToolProcessTest, NothingWaitingGivesEmptyTextAtOnce) {
    // The tool speaks only after 20 s: a reader that waited for it would be seen waiting.
    writeTool(QStringLiteral("FakeTool"), "sleep 20; echo late; exec sleep 30");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(process.readWaiting().isEmpty());
    // Nothing is waiting, yet more may come while the child runs, so an empty read does not mean
    // drained.
    EXPECT_FALSE(process.isDrained());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(process.isRunning());
    process.stop();
    EXPECT_TRUE(waitUntil([&] { return process.hasEnded(); }));
}

TEST_F(ToolProcessTest, StopAsksPolitelyThenForces) {
    struct Case {
        const char* body;
        bool forced;
    };
    // The loops sleep briefly because a shell runs its trap after the current command has ended;
    // one long sleep would delay the answer to SIGTERM.
    const Case cases[] = {
        // Cleans up on SIGTERM and leaves at once.
        {"trap 'echo cleaned > \"$(dirname \"$0\")/cleaned\"; exit 0' TERM\n"
         "echo ready\nwhile :; do sleep 0.05; done",
         false},
        // Ignores SIGTERM: SIGKILL after the grace period.
        {"trap '' TERM\necho ready\nwhile :; do sleep 0.05; done", true},
    };
    for (const Case& c : cases) {
        writeTool(QStringLiteral("FakeTool"), c.body);
        ToolProcess process(exeDir.path());
        ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
        // "ready" is printed after the trap is set. Stopping earlier could meet the default action
        // of SIGTERM and test neither case.
        ASSERT_EQ(readUntil(process, 6), QStringLiteral("ready\n"));
        bool endedSignal = false;
        QObject::connect(&process, &ToolProcess::ended, [&endedSignal] { endedSignal = true; });
        process.stop();
        process.stop(); // a second call changes nothing
        EXPECT_TRUE(process.isStopping());
        // Bounded: the grace period and a margin for a loaded machine.
        EXPECT_TRUE(waitUntil([&] { return process.hasEnded(); }, ToolProcess::StopGraceMs + 5000))
            << c.body;
        EXPECT_TRUE(endedSignal);
        // A child that leaves through its trap exits with 0 and has not crashed; one ended by
        // SIGKILL has. The file "cleaned" confirms that the trap ran.
        EXPECT_EQ(process.crashed(), c.forced) << c.body;
        EXPECT_EQ(QFile::exists(exeDir.filePath(QStringLiteral("cleaned"))), !c.forced);
        QFile::remove(exeDir.filePath(QStringLiteral("cleaned")));
    }
}

TEST_F(ToolProcessTest, StopAndRetireReportsWhenTheChildHasGone) {
    // With exec the shell becomes the sleep itself, so the process id and the signal concern one
    // process.
    writeTool(QStringLiteral("FakeTool"), "exec sleep 30");
    auto process = std::make_unique<ToolProcess>(exeDir.path());
    ASSERT_TRUE(process->start(command(QStringLiteral("FakeTool"))));
    // Read before the move, since the pointer is empty afterwards.
    const qint64 pid = process->processId();
    bool gone = false;
    ToolProcess::stopAndRetire(std::move(process), [&gone] { gone = true; });
    QDeadlineTimer deadline(10000);
    while (!gone && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(gone);
    // Signal 0 sends nothing and just asks whether the process exists. An ended child that was not
    // yet waited for would still be found, so a failure here proves that it was collected.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "reaped";
}

TEST_F(ToolProcessTest, ReturnsAllWaitingText) {
    // The largest size exceeds the usual 64 KiB of a Linux pipe, so the child can finish writing
    // only while the parent reads. The closing sleep keeps the child alive, which makes these
    // reads from a running process.
    for (int size : {1000, 3048, 5000, 70000}) {
        writeTool(QStringLiteral("FakeTool"),
                  "head -c \"$1\" /dev/zero | tr '\\000' 'x'; exec sleep 30");
        ToolProcess process(exeDir.path());
        ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"), {QString::number(size)})));
        const QString text = readUntil(process, size);
        EXPECT_EQ(text.size(), size) << "nothing may be dropped";
        EXPECT_EQ(text.count(QLatin1Char('x')), size);
        EXPECT_TRUE(process.readWaiting().isEmpty());
    }
}

TEST_F(ToolProcessTest, AllOutputOfAnEndedChildIsReadInOneCall) {
    writeTool(QStringLiteral("FakeTool"), "head -c 5000 /dev/zero | tr '\\000' 'y'");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
    QDeadlineTimer deadline(10000);
    // Nothing is read until the child has ended, so its output has to be kept past its end.
    while (!process.hasEnded() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(process.hasEnded());
    EXPECT_EQ(process.readWaiting().size(), 5000);
    EXPECT_TRUE(process.isDrained());
}

TEST_F(ToolProcessTest, ZeroByteDoesNotCutTheText) {
    writeTool(QStringLiteral("FakeTool"), "printf 'Duration: 00\\00001:02\\n'; exec sleep 30");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
    // The zero byte is dropped and the text after it kept: "00", the zero byte and "01:02" become
    // "0001:02", 18 characters with the newline.
    EXPECT_EQ(readUntil(process, 18), QStringLiteral("Duration: 0001:02\n"));
}

TEST_F(ToolProcessTest, MergesStandardErrorAndDecodesUtf8) {
    writeTool(QStringLiteral("FakeTool"),
              "printf 'out '; printf 'err \\303\\251' >&2; exec sleep 30");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
    // The two bytes written in octal are one character in UTF-8, so 9 characters are expected, not
    // 10.
    EXPECT_EQ(readUntil(process, 9), QStringLiteral("out err ") + QChar(0xE9));
}

TEST_F(ToolProcessTest, EachChildHasItsOwnOutput) {
    // The first child writes again after its job was handled; that line must never show up
    // in the next child's output.
    writeTool(QStringLiteral("FirstTool"), "echo first; sleep 0.3; echo late-first; exec sleep 30");
    writeTool(QStringLiteral("SecondTool"),
              "echo second; sleep 1; echo more-second; exec sleep 30");
    auto first = std::make_unique<ToolProcess>(exeDir.path());
    ASSERT_TRUE(first->start(command(QStringLiteral("FirstTool"))));
    EXPECT_EQ(readUntil(*first, 6), QStringLiteral("first\n"));
    // The first child is still alive here and writes again after 0.3 s, within the second child's
    // pause of one second, so a shared channel would show its line between the two expected ones.
    ToolProcess::retire(std::move(first));

    ToolProcess second(exeDir.path());
    ASSERT_TRUE(second.start(command(QStringLiteral("SecondTool"))));
    const QString text = readUntil(second, 19);
    EXPECT_EQ(text, QStringLiteral("second\nmore-second\n"));
}

TEST_F(ToolProcessTest, MissingToolReportsTheSystemError) {
    ToolProcess process(exeDir.path());
    QString error;
    EXPECT_FALSE(process.start(command(QStringLiteral("NoSuchTool")), &error));
    EXPECT_FALSE(error.isEmpty());
    // A process that never started counts as ended, so a loop that waits for the end does not
    // hang.
    EXPECT_TRUE(process.hasEnded());
}

TEST_F(ToolProcessTest, ArgumentsAreNeverReparsed) {
    // The brackets make the borders visible: a split or lost argument changes the pattern, the
    // empty one must appear as "[]", and "$(id)" must not be run.
    writeTool(QStringLiteral("FakeTool"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo");
    ToolProcess process(exeDir.path());
    const QStringList args{QStringLiteral("-i"), QStringLiteral("a \"b\" -y.flv"), QString(),
                           QStringLiteral("$(id)")};
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"), args)));
    EXPECT_EQ(readUntil(process, 28), QStringLiteral("[-i][a \"b\" -y.flv][][$(id)]\n"));
}
