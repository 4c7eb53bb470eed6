// Every process these tests end is one they started: copies of system programs in folders of
// their own, under the tools' names.
#include "proc/own_children.h"
#include "proc/process_killer.h"
#include "proc/tool_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "qt_printers.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

namespace {

class OwnChildrenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(exeDir.isValid()); }

    void TearDown() override {
        for (auto& process : foreign) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        for (auto& child : own) {
            if (child->isRunning()) {
                child->stop();
                waitUntil([&child] { return child->hasEnded(); });
            }
        }
    }

    // A copy of `program` in ExeDir under the tool's name.
    QString install(const QString& program, const QString& name) {
        const QString path = exeDir.filePath(name);
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(program, path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }

    // Started as the application starts its tools.
    ToolProcess& startOwn(const QString& name, const QString& program, const QStringList& args) {
        install(program, name);
        auto& child = own.emplace_back(std::make_unique<ToolProcess>(exeDir.path()));
        ToolCommand command;
        command.program = name;
        command.arguments = args;
        EXPECT_TRUE(child->start(command));
        return *child;
    }
    ToolProcess& ownSleeper(const QString& name) {
        return startOwn(name, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    }
    // The same executable started by somebody else: another instance, a bench, a script.
    QProcess& foreignSleeper(const QString& name) {
        auto& process = foreign.emplace_back(std::make_unique<QProcess>());
        process->start(install(QStringLiteral("/bin/sleep"), name), {QStringLiteral("60")});
        EXPECT_TRUE(process->waitForStarted(5000));
        return *process;
    }
    // A shell under the tool's name: it sets up `trap`, says so, and waits.
    ToolProcess& ownShell(const QString& name, const QString& trap) {
        ToolProcess& child =
            startOwn(name, QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      trap + QStringLiteral("; echo ready; while :; do sleep 0.05; done")});
        QString said;
        EXPECT_TRUE(waitUntil([&] {
            said += child.readWaiting();
            return said.contains(QStringLiteral("ready"));
        }));
        return child;
    }

    static bool ends(ToolProcess& child) {
        return waitUntil([&child] { return child.hasEnded(); });
    }
    static bool keepsRunning(QProcess& process) { return !process.waitForFinished(300); }

    QTemporaryDir exeDir;
    std::vector<std::unique_ptr<ToolProcess>> own;
    std::vector<std::unique_ptr<QProcess>> foreign;
};

} // namespace

TEST_F(OwnChildrenTest, EndsOnlyThisInstancesChildrenOfThatProgram) {
    ToolProcess& first = ownSleeper(QStringLiteral("Quodec"));
    ToolProcess& second = ownSleeper(QStringLiteral("Quodec"));
    ToolProcess& player = ownSleeper(QStringLiteral("Vuplay"));
    QProcess& anotherInstances = foreignSleeper(QStringLiteral("Quodec"));

    EXPECT_EQ(OwnChildren::running(QStringLiteral("Quodec")).size(), 2U);
    SystemProcessKiller killer;
    EXPECT_FALSE(killer.killByName(QStringLiteral("Movaro"))); // never the application
    EXPECT_FALSE(killer.killByName(QStringLiteral("quodec"))); // the exact program word only
    EXPECT_TRUE(killer.killByName(QStringLiteral("Quodec")));
    EXPECT_TRUE(ends(first));
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(keepsRunning(anotherInstances));
    EXPECT_TRUE(player.isRunning());
    // Reaped children are forgotten: nothing is left to end.
    EXPECT_TRUE(OwnChildren::running(QStringLiteral("Quodec")).empty());
    EXPECT_FALSE(killer.killByName(QStringLiteral("Quodec")));
}

TEST_F(OwnChildrenTest, AsksPolitelyFirstAndForcesOnlyAfterTheGrace) {
    const QString marker = exeDir.filePath(QStringLiteral("term"));
    ToolProcess& polite =
        ownShell(QStringLiteral("Quodec"),
                 QStringLiteral("trap 'echo asked > \"%1\"; exit 0' TERM").arg(marker));
    EXPECT_TRUE(OwnChildren::end(QStringLiteral("Quodec"), 3000));
    EXPECT_TRUE(ends(polite));
    EXPECT_FALSE(polite.crashed());
    EXPECT_EQ(testfiles::readAll(marker), QByteArray("asked\n"));

    ToolProcess& deaf = ownShell(QStringLiteral("Vuplay"), QStringLiteral("trap '' TERM"));
    EXPECT_TRUE(OwnChildren::end(QStringLiteral("Vuplay"), 300));
    EXPECT_TRUE(deaf.isRunning()); // the caller is never held for the grace
    EXPECT_TRUE(OwnChildren::anyRunning());
    EXPECT_TRUE(ends(deaf));
    EXPECT_TRUE(deaf.crashed()); // SIGKILL after the grace, from a timer
    EXPECT_TRUE(OwnChildren::running(QStringLiteral("Vuplay")).empty());
}
