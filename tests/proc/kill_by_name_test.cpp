// Every process these tests end is one they started: copies of system programs in folders of
// their own, matched by their exact path.
#include "proc/kill_by_name.h"
#include "proc/process_killer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "qt_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Two folders let one file name exist at two paths, which is what separates matching by path from
// matching by name. Tests start their processes through the helpers, so that TearDown finds them
// all in `processes`.
class KillByName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exeDir.isValid());
        ASSERT_TRUE(elsewhere.isValid());
    }

    // Runs after a failed expectation too, so a sleeper or an endless shell loop that a test left
    // alive does not outlast it.
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // A copy of `program` at `folder/name`.
    static QString copyOf(const QString& program, const QTemporaryDir& folder,
                          const QString& name) {
        const QString path = folder.filePath(name);
        // A test may start the same name twice. QFile::copy does not overwrite, so a second copy
        // would fail; both processes share the first file, and with it the same executable path.
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(program, path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return path;
    }

    QProcess& start(const QString& path, const QStringList& args) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->start(path, args);
        EXPECT_TRUE(process->waitForStarted(5000)) << path.toStdString();
        return *process;
    }
    QProcess& sleeper(const QTemporaryDir& folder, const QString& name) {
        return start(copyOf(QStringLiteral("/bin/sleep"), folder, name), {QStringLiteral("60")});
    }
    // A shell under the tool's name, so its executable is the copy: it sets up `trap`, says
    // so, and waits.
    QProcess& shell(const QString& name, const QString& trap) {
        // The loop sleeps in short steps because a shell runs its trap only once the foreground
        // command has returned; a long sleep would use up the grace.
        QProcess& process =
            start(copyOf(QStringLiteral("/bin/sh"), exeDir, name),
                  {QStringLiteral("-c"), trap + QStringLiteral("; echo ready; "
                                                               "while :; do sleep 0.05; done")});
        // Output here proves that the trap is set. Without this wait TERM could arrive first and
        // end the shell by its default action.
        EXPECT_TRUE(process.waitForReadyRead(5000));
        return process;
    }

    static bool ends(QProcess& process) { return process.waitForFinished(5000); }
    // A timeout is the wanted result: still alive after 300 ms counts as spared, so each such
    // check costs that long.
    static bool keepsRunning(QProcess& process) { return !process.waitForFinished(300); }

    QTemporaryDir exeDir;
    QTemporaryDir elsewhere;
    // Held by pointer so that the references handed out by start() survive growth of the vector.
    // Declared after the folders, hence destroyed before them.
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(KillByName, EndsOnlyProcessesOfThatVeryFile) {
    QProcess& first = sleeper(exeDir, QStringLiteral("Quodec"));
    QProcess& second = sleeper(exeDir, QStringLiteral("Quodec"));
    QProcess& sameNameElsewhere = sleeper(elsewhere, QStringLiteral("Quodec"));
    // A near miss in the same folder: it would be caught if the path were compared only as a
    // prefix.
    QProcess& otherName = sleeper(exeDir, QStringLiteral("Quodec2"));

    const QString tool = exeDir.filePath(QStringLiteral("Quodec"));
    EXPECT_EQ(FindToolProcesses(tool).size(), 2U);
    EXPECT_TRUE(KillProcessByName(tool));
    EXPECT_TRUE(ends(first));
    EXPECT_TRUE(ends(second));
    EXPECT_TRUE(keepsRunning(sameNameElsewhere));
    EXPECT_TRUE(keepsRunning(otherName));
    EXPECT_FALSE(KillProcessByName(tool)); // nothing left to match
}

TEST_F(KillByName, AsksPolitelyFirstAndForcesOnlyAfterTheGrace) {
    const QString marker = exeDir.filePath(QStringLiteral("term"));
    // The marker file is written only by the TERM handler, so its content proves that the signal
    // came. The handler's exit 0 shows as NormalExit, where a death by signal would show as
    // CrashExit.
    QProcess& polite = shell(QStringLiteral("Quodec"),
                             QStringLiteral("trap 'echo asked > \"%1\"; exit 0' TERM").arg(marker));
    EXPECT_TRUE(KillProcessByName(exeDir.filePath(QStringLiteral("Quodec")), 3000));
    EXPECT_TRUE(ends(polite));
    EXPECT_EQ(polite.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(testfiles::readAll(marker), QByteArray("asked\n"));

    // An empty trap makes the shell ignore TERM, which leaves SIGKILL, a signal that cannot be
    // ignored. The short grace keeps the test quick.
    QProcess& deaf = shell(QStringLiteral("Vuplay"), QStringLiteral("trap '' TERM"));
    EXPECT_TRUE(KillProcessByName(exeDir.filePath(QStringLiteral("Vuplay")), 300));
    EXPECT_TRUE(ends(deaf));
    EXPECT_EQ(deaf.exitStatus(), QProcess::CrashExit); // SIGKILL after the grace
}

TEST_F(KillByName, TheSystemKillerEndsOnlyItsOwnTools) {
    QProcess& transcoder = sleeper(exeDir, QStringLiteral("Quodec"));
    QProcess& application = sleeper(exeDir, QStringLiteral("Movaro"));
    QProcess& otherTranscoder = sleeper(elsewhere, QStringLiteral("Quodec"));
    SystemProcessKiller killer(exeDir.path());

    // This process does run from the killer's own folder, so the refusal depends on the name and
    // not on a missing match.
    EXPECT_FALSE(killer.killByName(QStringLiteral("Movaro")));
    EXPECT_FALSE(killer.killByName(QStringLiteral("quodec"))); // the exact program word only
    EXPECT_TRUE(keepsRunning(application));
    EXPECT_TRUE(keepsRunning(transcoder));

    EXPECT_TRUE(killer.killByName(QStringLiteral("Quodec")));
    EXPECT_TRUE(ends(transcoder));
    EXPECT_TRUE(keepsRunning(otherTranscoder));
    EXPECT_TRUE(keepsRunning(application));
}

TEST_F(KillByName, NeverListsTheCallingProcess) {
    // The path is that of the running test itself, so a plain path match would include this
    // process. Counting its pid, instead of expecting an empty list, tolerates another run of the
    // same executable.
    const std::vector<pid_t> found = FindToolProcesses(QCoreApplication::applicationFilePath());
    EXPECT_EQ(std::count(found.begin(), found.end(), getpid()), 0);
}

TEST(ExecutableMatches, ComparesTheWholeResolvedPath) {
    const QString tool = QStringLiteral("/opt/m/Quodec");
    struct Case {
        const char* link;
        bool matches;
    };
    // Linux appends " (deleted)" to the /proc exe link once the running file has been removed or
    // replaced, so that suffix still has to match. A longer name, another folder, other letter
    // case and an empty link do not.
    const Case cases[] = {
        {"/opt/m/Quodec", true},   {"/opt/m/Quodec (deleted)", true}, // replaced while it runs
        {"/opt/m/Quodec2", false}, {"/opt/other/Quodec", false},
        {"/opt/m/quodec", false},  {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(executableMatches(QString::fromLatin1(c.link), tool), c.matches) << c.link;
    }
}
