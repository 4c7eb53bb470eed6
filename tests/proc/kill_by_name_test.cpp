#include "proc/kill_by_name.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Copies of `sleep` under a name no other process has, started by the test itself.
class KillByName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        name = QStringLiteral("MvKillProbe%1").arg(getpid());
        path = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::ExeOwner);
    }

    QProcess& startCopy() {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->start(path, {QStringLiteral("60")});
        EXPECT_TRUE(process->waitForStarted(5000));
        return *process;
    }

    static bool ended(QProcess& process) { return process.waitForFinished(5000); }

    QTemporaryDir dir;
    QString name;
    QString path;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(KillByName, MatchesFileNameOrWholePathInAnyCase) {
    struct Case {
        QString exeName;
        bool kills;
    };
    const std::vector<Case> cases{
        {name, true},
        {name.toLower(), true},
        {path.toUpper(), true},
        {name.left(name.size() - 1), false}, // a mere prefix
        {name + QStringLiteral(".exe"), false},
        {QFileInfo(path).path() + QStringLiteral("/other/") + name, false},
    };
    for (const Case& c : cases) {
        QProcess& process = startCopy();
        EXPECT_EQ(KillProcessByName(c.exeName), c.kills) << c.exeName.toStdString();
        if (c.kills) {
            EXPECT_TRUE(ended(process)) << c.exeName.toStdString();
        } else {
            EXPECT_FALSE(process.waitForFinished(200)) << c.exeName.toStdString();
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

TEST_F(KillByName, EndsEveryCopy) {
    QProcess& first = startCopy();
    QProcess& second = startCopy();
    EXPECT_TRUE(KillProcessByName(name));
    EXPECT_TRUE(ended(first));
    EXPECT_TRUE(ended(second));
    EXPECT_FALSE(KillProcessByName(name)); // nothing left to match
}

TEST_F(KillByName, SparesTheCallingProcess) {
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    KillProcessByName(self);
    SUCCEED() << "still running";
}

TEST(ExecutableMatches, IgnoresTheDeletedMarker) {
    EXPECT_TRUE(
        executableMatches(QStringLiteral("/opt/m/Quodec (deleted)"), QStringLiteral("quodec")));
    EXPECT_FALSE(executableMatches(QStringLiteral("/opt/m/Quodec2"), QStringLiteral("Quodec")));
}
