/*
 * Fixes the rules for turning "hh:mm:ss" text into seconds and back, and for reading whole numbers
 * from text. Input that does not fit has to throw ConversionError, whose message quotes the
 * refused text.
 */
#include "jobs/conversion_error.h"
#include "jobs/time_text.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

TEST(TimeText, ReadsHoursMinutesSeconds) {
    struct Case {
        const char* text;
        int seconds;
    };
    // For example, 99:59:59 is 99 * 3600 + 59 * 60 + 59 = 359999, and empty text counts as zero.
    const Case cases[] = {
        {"01:02:03", 3723},   {"", 0},           {"00:00:00", 0},
        {"99:59:59", 359999}, {"00:03:25", 205}, {"12-34-56", 45296}, // separators not examined
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeTextToSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
    }
}

TEST(TimeText, OtherLayoutsAreConversionErrors) {
    for (const char* text : {"--:--:--", "1:02:03", "ab:cd:ef", "01:02", "01:0x:03"}) {
        EXPECT_THROW(TimeTextToSeconds(QString::fromLatin1(text)), ConversionError) << text;
    }
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand; it names the
    // whole text, not just the field that failed.
    try {
        TimeTextToSeconds(QStringLiteral("--:--:--"));
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("'--:--:--' is not a valid integer value"));
    }
}

TEST(TimeText, WritesTwoDigitFields) {
    EXPECT_EQ(SecondsToTimeText(3723), QStringLiteral("01:02:03"));
    EXPECT_EQ(SecondsToTimeText(59), QStringLiteral("00:00:59"));
    EXPECT_EQ(SecondsToTimeText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(SecondsToTimeText(359999), QStringLiteral("99:59:59"));
    for (int s : {0, 1, 61, 3599, 3600, 86399, 359999}) {
        EXPECT_EQ(TimeTextToSeconds(SecondsToTimeText(s)), s);
    }
}

TEST(ToInteger, FollowsTheFrameworkRule) {
    EXPECT_EQ(toInteger(QStringLiteral("42")), 42);
    EXPECT_EQ(toInteger(QStringLiteral("  42")), 42);
    EXPECT_EQ(toInteger(QStringLiteral("-7")), -7);
    EXPECT_EQ(toInteger(QStringLiteral("2147483647")), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(toInteger(QStringLiteral("-2147483648")), -2147483647 - 1);
    // Blanks are accepted in front but not behind, and 2147483648 is one above the largest int.
    for (const char* bad : {"", " ", "4 2", "42 ", "x", "2147483648", "-", "1.5"}) {
        EXPECT_THROW(toInteger(QString::fromLatin1(bad)), ConversionError) << bad;
    }
}
