/*
 * Checks how a destination text becomes a usable folder. An existing folder is kept and made
 * absolute, the default destination or a folder directly below it is created when missing, and
 * everything else tried here falls back to the user data folder. The tests work in a made-up home
 * inside a temporary folder, apart from a few fixed paths, and look at the disk as well as the
 * result, since a refused path must leave nothing behind.
 */
#include "dest/destination_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The order of the members matters: userDataDir_ and default_ are built through home(), which
// reads dir_, so dir_ has to be declared first.
class DestinationCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // This also makes the home folder itself, but not the default destination, so default_
        // starts out missing with its parent in place.
        ASSERT_TRUE(QDir().mkpath(userDataDir_));
    }
    QString home(const char* below = "") const {
        return dir_.path() + QStringLiteral("/home") + QString::fromUtf8(below);
    }
    QTemporaryDir dir_;
    const QString userDataDir_ = home("/Documents/TOVU/Movaro");
    const QString default_ = defaultDestinationFor(home());
};

TEST_F(DestinationCheck, DefaultDestinationIsTovuInTheHomeFolder) {
    EXPECT_EQ(defaultDestinationFor(QStringLiteral("/home/u")), QStringLiteral("/home/u/TOVU"));
    // The root already ends in a slash, so a plain join would give "//TOVU".
    EXPECT_EQ(defaultDestinationFor(QStringLiteral("/")), QStringLiteral("/TOVU"));
}

TEST_F(DestinationCheck, ExistingFoldersStay) {
    EXPECT_EQ(checkDestination(userDataDir_, default_, userDataDir_), userDataDir_);
    EXPECT_EQ(checkDestination(QStringLiteral("/"), default_, userDataDir_), QStringLiteral("/"));
    // A relative text is a folder below UserDataDir, and is made absolute.
    ASSERT_TRUE(QDir(userDataDir_).mkdir(QStringLiteral("Videos")));
    EXPECT_EQ(checkDestination(QStringLiteral("Videos"), default_, userDataDir_),
              userDataDir_ + QStringLiteral("/Videos"));
}

TEST_F(DestinationCheck, MissingDefaultDestinationIsCreated) {
    ASSERT_FALSE(QFileInfo::exists(default_));
    EXPECT_EQ(checkDestination(default_, default_, userDataDir_), default_);
    EXPECT_TRUE(QFileInfo(default_).isDir());

    // One level below it as well, but only one.
    const QString below = default_ + QStringLiteral("/Films");
    EXPECT_EQ(checkDestination(below, default_, userDataDir_), below);
    EXPECT_TRUE(QFileInfo(below).isDir());
    // Two levels are missing here, so the text is refused, and the first level must not be left
    // behind half made.
    const QString deep = default_ + QStringLiteral("/a/b");
    EXPECT_EQ(checkDestination(deep, default_, userDataDir_), userDataDir_);
    EXPECT_FALSE(QFileInfo::exists(default_ + QStringLiteral("/a")));
}

TEST_F(DestinationCheck, AnythingElseMissingBecomesUserDataDir) {
    struct Case {
        const char* what;
        QString text;
    };
    // These rows come close to the default without being it. "/TOVU/../Elsewhere" starts with the
    // default's text but leads out of it once the ".." is resolved, so comparing only the
    // beginning of the text would wrongly create a folder.
    const Case cases[] = {
        {"another missing folder", home("/Elsewhere")},
        {"other letter case of the default", home("/tovu")},
        {"a name that only begins like it", home("/TOVUX")},
        {"a way out of the default", home("/TOVU/../Elsewhere")},
        {"a relative missing folder", QStringLiteral("Missing")},
        {"a top-level folder that does not exist", QStringLiteral("/no-such-movaro-top/TOVU")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkDestination(c.text, default_, userDataDir_), userDataDir_) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(home("/Elsewhere")));
    EXPECT_FALSE(QFileInfo::exists(home("/tovu")));
}

TEST_F(DestinationCheck, AFileInTheWayIsNotAFolder) {
    // The path exists but is a file, so it can neither be used as a folder nor be created as one.
    QFile file(default_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(checkDestination(default_, default_, userDataDir_), userDataDir_);
}

TEST_F(DestinationCheck, TopLevelFolder) {
    EXPECT_TRUE(topLevelFolderExists(QStringLiteral("/")));
    // Only the first part of the path has to exist, so the missing folders further down do not
    // matter. A relative path has no top-level folder and gives false.
    EXPECT_TRUE(topLevelFolderExists(dir_.path() + QStringLiteral("/not/made/yet")));
    EXPECT_FALSE(topLevelFolderExists(QStringLiteral("/no-such-movaro-top/x")));
    EXPECT_FALSE(topLevelFolderExists(QStringLiteral("relative/x")));
}

} // namespace
