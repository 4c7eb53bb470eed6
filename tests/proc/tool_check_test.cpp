/*
 * Checks the functions that say in words why a tool or the data folder cannot be used, with real
 * files in temporary folders. An empty answer means that there is no problem; other answers are
 * mostly compared in part, since they hold a path that differs from run to run.
 */
#include "proc/tool_check.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(ToolCheck, SaysWhichToolIsWrongAndWhere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath(QStringLiteral("Quodec"));
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says; // nullptr: usable
    };
    // The rows share one path and depend on their order: the first needs it empty, the second puts
    // a folder there, the third removes that folder before it writes a plain file, and the last
    // replaces the file with a runnable script.
    const Case cases[] = {
        {"missing", [] {}, "Movaro cannot find its transcoder Quodec: there is no file "},
        {"a folder", [&] { QDir().mkdir(tool); }, "is not a program file"},
        {"not executable",
         [&] {
             QDir(tool).removeRecursively();
             testfiles::writeAll(tool, "#!/bin/sh\n");
             QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner);
         },
         "is not executable.\r\n\r\nMake it executable (chmod +x), or reinstall Movaro."},
        {"executable", [&] { testfiles::writeScript(tool, "exit 0"); }, nullptr},
    };
    for (const Case& c : cases) {
        c.make();
        const QString problem = toolProblem(dir.path(), QStringLiteral("Quodec"));
        if (c.says == nullptr) {
            EXPECT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.says))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(tool)) << c.what;
    }
    EXPECT_TRUE(toolProblem(dir.path(), QStringLiteral("Vuplay"))
                    .startsWith(QStringLiteral("Movaro cannot find its player Vuplay")));
}

TEST(ToolCheck, SaysWhichDataFolderCannotBeWrittenAndWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Movaro"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(dataFolderProblem(folder), QString());
    EXPECT_TRUE(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty()); // the check leaves nothing behind

    // The same path is now missing, and below it becomes a plain file, so each answer comes from
    // the state of the disk alone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(dataFolderProblem(folder).startsWith(
        QStringLiteral("Movaro cannot write in its data folder ") + folder +
        QStringLiteral(": the folder does not exist.")));
    testfiles::writeAll(folder, "x");
    EXPECT_TRUE(dataFolderProblem(folder).contains(QStringLiteral(": it is not a folder.")));
}

TEST(ToolCheck, AFullDiskShowsItsOwnReason) {
    // On Linux, writes to this device fail as on a full disk, so the message can be tested without
    // filling one.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly)) {
        GTEST_SKIP() << "no /dev/full here";
    }
    EXPECT_EQ(fillProblem(full), QStringLiteral("No space left on device"));
}

} // namespace
