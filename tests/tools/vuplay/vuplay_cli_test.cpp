// The player's refusals, run without any display: a command line or a source it cannot use
// must be reported in one line before a window is ever tried (a player that tried would
// report the missing display instead).

#include "launch_token.h"
#include "media_fixtures.h"
#include "player_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vuplay_test::PlayerProcess;

namespace {

// A player that hangs makes waitForExit return false after this long; the run then counts as not
// ended, and the PlayerProcess destructor kills the child.
constexpr int ExitLimitMs = 10000;

QString playerPath() {
    return fixtures::exeDir() + QStringLiteral("/Vuplay");
}

// Both variables have to go: on a desktop either one left in place could lead the player to a real
// display, and the test would depend on the machine it runs on.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// The defaults describe a run that never started. With ended still false, expectOneLineNaming
// fails for it, so a missing player binary cannot pass as a refusal.
struct Outcome {
    bool ended = false;
    int exitCode = -1;
    QString errors;
};

Outcome runPlayer(const QStringList& args) {
    PlayerProcess player;
    Outcome outcome;
    if (!player.start(playerPath(), args, withoutDisplay())) {
        return outcome;
    }
    // A crash does not count as an end: ended needs both an exit within the limit and a normal
    // exit status. The wait comes first because the exit code and the complete error text exist
    // only once the process is gone.
    outcome.ended = player.waitForExit(ExitLimitMs) && player.exitedNormally();
    outcome.exitCode = player.exitCode();
    outcome.errors = player.errorOutput();
    return outcome;
}

// A full, valid command line, so that the source is the only thing left to refuse. The source is
// one list element and reaches the player as one argument, with no shell to split or expand it.
QStringList playerArgs(const QString& source) {
    return {QString::fromLatin1(LaunchToken),
            QStringLiteral("-ss"),
            QStringLiteral("0"),
            QStringLiteral("-x"),
            QStringLiteral("320"),
            QStringLiteral("-y"),
            QStringLiteral("240"),
            source};
}

// Makes one short clip for the whole suite and shares its directory. The tests add their own files
// beside the clip under other names and must leave the clip itself unchanged, since a later test
// may play it.
class VuplayCli : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        ASSERT_TRUE(dir_->isValid());
        fixtures::ClipShape clip;
        clip.seconds = 1.0;
        ASSERT_TRUE(fixtures::makeClip(path(QStringLiteral("clip.flv")), clip));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    static QTemporaryDir* dir_;
};

QTemporaryDir* VuplayCli::dir_ = nullptr;

// Empty parts are skipped, so the newline that ends the message does not count as a second line.
// The checks are EXPECTs, so a failing case still reports the others and the caller's loop goes
// on.
void expectOneLineNaming(const Outcome& outcome, const QString& part) {
    EXPECT_TRUE(outcome.ended) << "the player did not end by itself";
    EXPECT_NE(outcome.exitCode, 0);
    const QStringList lines = outcome.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1) << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.errors.contains(part)) << outcome.errors.toStdString();
}

} // namespace

TEST_F(VuplayCli, CommandLineWithoutTheLaunchTokenOrWithBadOptionsExitsWithCodeTwo) {
    const QString clip = path(QStringLiteral("clip.flv"));
    struct Case {
        QStringList args;
        QString part;
    };
    // The first three cases lack the token and must be refused for that, even when the rest of the
    // line is usable. The others carry it, so the parser gets as far as the fault each one names.
    const Case cases[] = {
        {{}, QStringLiteral("launch token")},
        {{clip}, QStringLiteral("launch token")},
        {{QStringLiteral("-ss"), QStringLiteral("1"), clip}, QStringLiteral("launch token")},
        {{QString::fromLatin1(LaunchToken)}, QStringLiteral("no source")},
        {{QString::fromLatin1(LaunchToken), QStringLiteral("-ss"), QStringLiteral("soon"), clip},
         QStringLiteral("-ss")},
        {{QString::fromLatin1(LaunchToken), QStringLiteral("-loop"), clip},
         QStringLiteral("unknown option")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = runPlayer(c.args);
        expectOneLineNaming(outcome, c.part);
        // Code 2 stands for a bad command line; the tests below expect 1 when the command line is
        // fine but the source or the display is not.
        EXPECT_EQ(outcome.exitCode, 2);
    }
}

TEST_F(VuplayCli, SourceThatCannotBePlayedFailsWithOneLineNamingTheProblem) {
    QFile garbage(path(QStringLiteral("garbage.flv")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a video, only text that ends in .flv\n");
    garbage.close();
    QFile empty(path(QStringLiteral("empty.flv")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(dir_->path()).mkdir(QStringLiteral("folder.flv")));
    // Opening a FIFO without a writer would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.flv"))).constData(), 0600), 0);

    struct Case {
        QString source;
        QString part;
    };
    // Each source fails at a different point: the path does not exist, it is not a regular file,
    // or its content is not media. The .flv ending is the same throughout, so a player that judged
    // by the name alone would fail here.
    const Case cases[] = {
        {path(QStringLiteral("missing.flv")), QStringLiteral("No such file or directory")},
        {path(QStringLiteral("garbage.flv")), QStringLiteral("not a media file")},
        {path(QStringLiteral("empty.flv")), QStringLiteral("not a media file")},
        {path(QStringLiteral("folder.flv")), QStringLiteral("Is a directory")},
        {path(QStringLiteral("pipe.flv")), QStringLiteral("not a regular file")},
        // A name is a path, never a protocol: this must not play the clip twice.
        {QStringLiteral("concat:%1|%1").arg(path(QStringLiteral("clip.flv"))),
         QStringLiteral("No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const Outcome outcome = runPlayer(playerArgs(c.source));
        expectOneLineNaming(outcome, c.part);
        EXPECT_TRUE(outcome.errors.contains(c.source)) << "the line names the source";
        EXPECT_EQ(outcome.exitCode, 1);
    }
}

TEST_F(VuplayCli, UnreadableSourceFailsWithOneLine) {
    // Root is not bound by permission bits, so the player would open the locked file and the
    // expected message would not appear.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const QString source = path(QStringLiteral("locked.flv"));
    // A copy is locked rather than the shared clip, which other tests still need to read. The
    // empty permission set below leaves no read right, not even for the owner.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("clip.flv")), source));
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::Permissions()));
    const Outcome outcome = runPlayer(playerArgs(source));
    expectOneLineNaming(outcome, QStringLiteral("Permission denied"));
}

// The counterpart to the refusals: with a good clip and the same arguments the player does get as
// far as the window. This shows that the errors above come from the source and not from the
// missing display.
TEST_F(VuplayCli, PlayableSourceWithoutADisplayReportsTheWindowProblem) {
    const Outcome outcome = runPlayer(playerArgs(path(QStringLiteral("clip.flv"))));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("cannot open the window")))
        << outcome.errors.toStdString();
}
