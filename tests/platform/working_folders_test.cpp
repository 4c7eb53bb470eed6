/*
 * Checks the folders made for a user, normally Documents/TOVU/Movaro/profile below the home
 * folder, and the paths derived from them. The fixture builds chains on a real disk inside a
 * temporary root and gathers the messages the builder reports, so a test can compare both the
 * resulting folders and what the user would be told. Chains that meet an obstacle either go on
 * without the blocked level, move to a fallback folder, or come back as not usable.
 */
#include "platform/working_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

class FolderChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("home")));
    }
    // Messages add up over several calls; a test that builds more than once has to clear them or
    // count on their staying empty.
    FolderChainResult build(const QString& home) {
        return buildFolderChain(home, [this](const QString& text) { messages << text; });
    }
    // Puts a plain file where a folder of the chain should go, so creating it fails.
    void block(const QString& relative) {
        // A file in the way stops the creation even for root, whom folder permissions would not
        // hold back.
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString at(const QString& relative) const { return root.filePath(relative); }

    QTemporaryDir root;
    QStringList messages;
};

} // namespace

TEST_F(FolderChain, CreatesEveryLevelBelowTheHomeFolder) {
    // Only "home" exists so far, so the user's own folder "ann" has to be created too.
    const FolderChainResult result = build(at(QStringLiteral("home/ann")));
    EXPECT_TRUE(result.usable);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(result.userDataDir, at(QStringLiteral("home/ann/Documents/TOVU/Movaro")));
    EXPECT_EQ(result.profileDir, at(QStringLiteral("home/ann/Documents/TOVU/Movaro/profile")));
    EXPECT_TRUE(QFileInfo(result.profileDir).isDir());

    // A second start finds everything in place.
    EXPECT_EQ(build(at(QStringLiteral("home/ann"))).profileDir, result.profileDir);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FolderChain, AFolderThatCannotBeCreatedShortensTheChain) {
    struct Case {
        const char* blocked;
        const char* message;
        const char* userDataDir;
        const char* profileDir;
    };
    // A blocked level is left out and the next ones go below its parent: with Documents blocked,
    // TOVU and Movaro are made directly in home/bob. If the last level, profile, is blocked, the
    // profile folder is the user data folder itself. Each case expects one message, for the
    // blocked level alone.
    const Case cases[] = {
        {"home/bob", "Can't create directory  \\bob !", "home/Documents/TOVU/Movaro",
         "home/Documents/TOVU/Movaro/profile"},
        {"home/bob/Documents", "Can't create directory \\My Documents !", "home/bob/TOVU/Movaro",
         "home/bob/TOVU/Movaro/profile"},
        {"home/bob/Documents/TOVU", "Can't create directory \\TOVU !", "home/bob/Documents/Movaro",
         "home/bob/Documents/Movaro/profile"},
        {"home/bob/Documents/TOVU/Movaro", "Can't create directory \\PROG-NAME !",
         "home/bob/Documents/TOVU", "home/bob/Documents/TOVU/profile"},
        {"home/bob/Documents/TOVU/Movaro/profile", "Can't create directory \\profile !",
         "home/bob/Documents/TOVU/Movaro", "home/bob/Documents/TOVU/Movaro"},
    };
    for (const Case& c : cases) {
        // Folders and blocking files of the case before would change the outcome, so each case
        // starts from an empty "home".
        QDir(at(QStringLiteral("home"))).removeRecursively();
        QDir(root.path()).mkpath(QStringLiteral("home"));
        const QString blocked = QString::fromLatin1(c.blocked);
        // The levels above the blocked one must exist first, or block() could not create its file
        // there.
        QDir(root.path()).mkpath(QFileInfo(at(blocked)).path());
        block(blocked);
        messages.clear();

        const FolderChainResult result = build(at(QStringLiteral("home/bob")));
        EXPECT_TRUE(result.usable);
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)}) << c.blocked;
        EXPECT_EQ(result.userDataDir, at(QString::fromLatin1(c.userDataDir))) << c.blocked;
        EXPECT_EQ(result.profileDir, at(QString::fromLatin1(c.profileDir))) << c.blocked;
    }
}

TEST_F(FolderChain, HomeOnAMissingTopLevelFolderEndsTheProgram) {
    // Here neither the home folder's parent nor the top-level folder exists, so no chain can
    // start; one message is told and the result is not usable.
    const FolderChainResult result = build(QStringLiteral("/nonexistent-movaro-top/x/user"));
    EXPECT_FALSE(result.usable);
    EXPECT_EQ(messages, QStringList{UserPathInvalidMessage});
}

TEST_F(FolderChain, AFallbackBelowTheDriveIsUsedAgainOnLaterStarts) {
    // The home folder's parent is missing: the chain starts from the drive's "TOVU" folder.
    const QString drive = at(QStringLiteral("drive"));
    ASSERT_TRUE(QDir().mkdir(drive));
    // The folder "gone" is never made by the test. The fallback keeps the last part of the home
    // path, so .../gone/cat becomes .../TOVU/cat.
    const QString home = drive + QStringLiteral("/gone/cat");
    const QString expected = drive + QStringLiteral("/TOVU/cat/Documents/TOVU/Movaro");
    // The first start creates the TOVU folder; the second finds it there and must take it again,
    // not treat it as an obstacle.
    for (int start = 1; start <= 2; ++start) {
        const FolderChainResult result =
            buildFolderChain(home, drive, [this](const QString& text) { messages << text; });
        EXPECT_TRUE(result.usable) << "start " << start;
        EXPECT_TRUE(messages.isEmpty()) << "start " << start;
        EXPECT_EQ(result.userDataDir, expected) << "start " << start;
        EXPECT_TRUE(QFileInfo(result.profileDir).isDir()) << "start " << start;
    }

    // A plain file where the fallback should be is no folder to use.
    const QString blockedDrive = at(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkdir(blockedDrive));
    block(QStringLiteral("blocked/TOVU"));
    // The home path is still the one below "gone", but the drive passed now has a file named TOVU,
    // which leaves nowhere to fall back to.
    EXPECT_FALSE(buildFolderChain(home, blockedDrive, [this](const QString& text) {
                     messages << text;
                 }).usable);
    // Both earlier starts were silent, so this single message comes from the blocked drive.
    EXPECT_EQ(messages, QStringList{UserPathInvalidMessage});
}

TEST(WorkingFoldersPaths, FollowFromTheChain) {
    // Filled in by hand: these paths are only put together as text, and none of the folders has to
    // exist.
    FolderChainResult chain;
    chain.userDataDir = QStringLiteral("/h/ann/Documents/TOVU/Movaro");
    chain.profileDir = QStringLiteral("/h/ann/Documents/TOVU/Movaro/profile");
    const WorkingFolders f =
        makeWorkingFolders(QStringLiteral("/opt/movaro"), QStringLiteral("/h/ann/"), chain);
    // The configuration belongs to the program's folder, while the two files below follow the
    // profile folder, wherever the chain ended.
    EXPECT_EQ(f.ConfigIni, QStringLiteral("/opt/movaro/Config/config.ini"));
    EXPECT_EQ(f.UserProfileIni, chain.profileDir + QStringLiteral("/userprofile.ini"));
    EXPECT_EQ(f.DestinationIni, chain.profileDir + QStringLiteral("/destination.ini"));
    // The home folder was given with a slash at its end, which must not be doubled in the result.
    EXPECT_EQ(f.DefaultDestination, QStringLiteral("/h/ann/TOVU"));
}
