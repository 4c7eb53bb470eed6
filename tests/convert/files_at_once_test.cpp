/*
 * Checks how many files are converted at once: the automatic number from cores and codec, the
 * limit on a chosen number, and the choice stored in an ini file. The limit applies both when a
 * run starts and when the file is read. A stored number above it is lowered, not replaced by
 * Automatic.
 */
#include "convert/files_at_once.h"

#include "qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FilesAtOnce, AutomaticFollowsTheCoresAndTheCodec) {
    struct Case {
        int cores;
        bool h264;
        int files;
    };
    // H.264 gets fewer files on the same cores: 4 cores give 3 without it and 2 with it. Zero
    // cores still give one file.
    const Case cases[] = {{1, false, 1},   {2, false, 2}, {4, false, 3}, {8, false, 6},
                          {16, false, 11}, {1, true, 1},  {2, true, 2},  {4, true, 2},
                          {8, true, 4},    {16, true, 8}, {0, false, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(FilesAtOnce::automatic(c.cores, c.h264), c.files) << c.cores << " " << c.h264;
    }
    EXPECT_EQ(FilesAtOnce::forRun(FilesAtOnce::Automatic, 2, false), 2);
    EXPECT_EQ(FilesAtOnce::forRun(1, 2, false), 1);
    // A chosen 6 becomes 4, not the automatic 2, so the codec does not limit an explicit choice.
    EXPECT_EQ(FilesAtOnce::forRun(6, 4, true), 4);
    EXPECT_EQ(FilesAtOnce::choices(3), (QStringList{"Automatic", "1", "2", "3"}));
    // Both forms of H.264 and H.265 weigh as H.264; MPEG-4 and the rest do not.
    for (const char* codec : {"h264", "avc", "hevc"}) {
        EXPECT_TRUE(FilesAtOnce::countsAsH264(QString::fromLatin1(codec))) << codec;
    }
    for (const char* codec : {"mpeg4", "xvid", "wmv2", ""}) {
        EXPECT_FALSE(FilesAtOnce::countsAsH264(QString::fromLatin1(codec))) << codec;
    }
}

TEST(FilesAtOnce, TheChoiceIsKeptInTheIniFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    EXPECT_EQ(FilesAtOnce::read(ini, 4), FilesAtOnce::Automatic); // no file yet
    ASSERT_TRUE(FilesAtOnce::write(ini, 3));
    EXPECT_EQ(FilesAtOnce::read(ini, 4), 3);
    // Kept on a machine with more cores than this one.
    EXPECT_EQ(FilesAtOnce::read(ini, 2), 2);
    ASSERT_TRUE(FilesAtOnce::write(ini, -5));
    EXPECT_EQ(FilesAtOnce::read(ini, 4), FilesAtOnce::Automatic);
}
