#include "proc/tool_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "qt_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

// A fake tool in a temporary ExeDir: a shell script that prints what the test asks for.
class ToolProcessTest : public ::testing::Test {
protected:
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
        while (text.size() < expected && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            text += process.readWaiting();
            QThread::msleep(5);
        }
        return text;
    }

    QTemporaryDir exeDir;
};

} // namespace

TEST_F(ToolProcessTest, NothingWaitingGivesEmptyTextAtOnce) {
    writeTool(QStringLiteral("FakeTool"), "exec sleep 30");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
    EXPECT_TRUE(process.readWaiting().isEmpty());
    EXPECT_TRUE(process.isRunning());
}

TEST_F(ToolProcessTest, ReturnsAllWaitingText) {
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
    EXPECT_EQ(readUntil(process, 18), QStringLiteral("Duration: 0001:02\n"));
}

TEST_F(ToolProcessTest, MergesStandardErrorAndDecodesUtf8) {
    writeTool(QStringLiteral("FakeTool"),
              "printf 'out '; printf 'err \\303\\251' >&2; exec sleep 30");
    ToolProcess process(exeDir.path());
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"))));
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
    EXPECT_TRUE(process.hasEnded());
}

TEST_F(ToolProcessTest, ArgumentsAreNeverReparsed) {
    writeTool(QStringLiteral("FakeTool"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo");
    ToolProcess process(exeDir.path());
    const QStringList args{QStringLiteral("-i"), QStringLiteral("a \"b\" -y.flv"), QString(),
                           QStringLiteral("$(id)")};
    ASSERT_TRUE(process.start(command(QStringLiteral("FakeTool"), args)));
    EXPECT_EQ(readUntil(process, 28), QStringLiteral("[-i][a \"b\" -y.flv][][$(id)]\n"));
}
