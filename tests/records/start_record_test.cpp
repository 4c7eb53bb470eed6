/*
 * Checks that a record's texts are cut to a fixed length on assignment, without an error, and
 * which values a new record starts with.
 */
#include "records/start_record.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

TEST(StartRecord, ShortTextsKeepTheirFirstCharacters) {
    TStartRecord record;
    record.ProfileName = QString(150, QLatin1Char('p'));
    record.OutputExt = QString(25, QLatin1Char('e'));
    // Twelve characters for a field of ten: the last two, "x!", are dropped.
    record.VideoSize = QStringLiteral("1920*1080px!");
    record.AC = QStringLiteral("2 Channels Stereo and more");
    record.CropTop = QStringLiteral("123456");
    EXPECT_EQ(record.ProfileName.text().size(), 100);
    EXPECT_EQ(record.OutputExt.text().size(), 20);
    EXPECT_EQ(record.VideoSize.text(), QStringLiteral("1920*1080p"));
    EXPECT_EQ(record.AC.text(), QStringLiteral("2 Channels Stereo "));
    EXPECT_EQ(record.CropTop.text(), QStringLiteral("12345"));
    // Values that fit are kept whole.
    record.VBR = QStringLiteral("1500 kbps");
    EXPECT_EQ(record.VBR.text(), QStringLiteral("1500 kbps"));
}

TEST(StartRecord, NeverKeepsHalfACharacter) {
    FixedText<5> text;
    // The last character takes two UTF-16 units, which makes six in all. A plain cut at five would
    // leave half of the pair, so both units go and four remain.
    text = QStringLiteral("abcd") + QString::fromUtf8("\xF0\x9F\x8E\xAC"); // 4 + a pair
    EXPECT_EQ(text.text(), QStringLiteral("abcd"));
}

TEST(StartRecord, StartsWithTheAddDefaults) {
    const TStartRecord record;
    EXPECT_EQ(record.ZoomMode, 1);
    EXPECT_EQ(record.VolumePercent, 100);
    EXPECT_TRUE(record.CropTop.isEmpty());
    EXPECT_EQ(record.Width, 0);
}
