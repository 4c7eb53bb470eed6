/*
 * Checks the conversion between time texts and seconds in both directions, the search for a time
 * inside a longer text, and the strict reading of integers. Input that cannot be read throws
 * ConversionError, whereas the search reports a missing time as an empty optional.
 */
#include "records/conversion_error.h"
#include "records/time_text.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

TEST(TimeText, ReadsHoursMinutesSeconds) {
    struct Case {
        const char* text;
        int seconds;
    };
    // The last case is the largest that fits an int: 596523 * 3600 + 14 * 60 + 7 = 2147483647. An
    // empty text counts as zero and is no error.
    const Case cases[] = {
        {"01:02:03", 3723},
        {"", 0},
        {"00:00:00", 0},
        {"99:59:59", 359999},
        {"00:03:25", 205},
        {"12-34-56", 45296}, // separators not examined
        // 100 hours and more: every hour digit counts.
        {"100:00:00", 360000},
        {"123:04:05", 443045},
        {"596523:14:07", 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeTextToSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
    }
}

TEST(TimeText, OtherLayoutsAreConversionErrors) {
    // Hours need at least two digits, and all three fields must be there. "596523:14:08" is well
    // formed, but one second more than an int can hold.
    for (const char* text : {"--:--:--", "1:02:03", "ab:cd:ef", "01:02", "01:0x:03", "N/A, sta",
                             "596523:14:08", "100:00"}) {
        EXPECT_THROW(TimeTextToSeconds(QString::fromLatin1(text)), ConversionError) << text;
    }
    try {
        TimeTextToSeconds(QStringLiteral("--:--:--"));
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& error) {
        // The message quotes the whole text, not just the field that could not be read.
        EXPECT_EQ(error.message(), QStringLiteral("'--:--:--' is not a valid integer value"));
    }
}

TEST(TimeText, WritesTwoDigitFields) {
    EXPECT_EQ(SecondsToTimeText(3723), QStringLiteral("01:02:03"));
    EXPECT_EQ(SecondsToTimeText(59), QStringLiteral("00:00:59"));
    EXPECT_EQ(SecondsToTimeText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(SecondsToTimeText(359999), QStringLiteral("99:59:59"));
    EXPECT_EQ(SecondsToTimeText(360000), QStringLiteral("100:00:00"));
    // The values lie on both sides of each carry: 3599 and 3600 for the hour, 359999 and 360000
    // for the third hour digit.
    for (int s : {0, 1, 61, 3599, 3600, 86399, 359999, 360000, 443045}) {
        EXPECT_EQ(TimeTextToSeconds(SecondsToTimeText(s)), s);
    }
}

TEST(TimeText, FoundInText) {
    struct Case {
        const char* text;
        int from;
        const char* time; // nullptr: no time there
        int length;       // of the time text that starts the text
    };
    // Position 10 is the first character after "Duration: ". The length is taken from the start of
    // the text, whatever the position, and is 8 when no time stands there; only "123:04:05" gives
    // 9.
    const Case cases[] = {
        {"Duration: 00:03:25.40, start", 10, "00:03:25", 8},
        {"Duration: 100:00:00.00, start", 10, "100:00:00", 8},
        {"Duration: N/A, start: 0.000000", 10, nullptr, 8},
        {"Duration: 1:02:03.00", 10, nullptr, 8},
        {"Duration: 00:03", 10, nullptr, 8},
        {"123:04:05", 0, "123:04:05", 9},
        {"00:00:10 and more", 0, "00:00:10", 8},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const auto found = TimeTextAt(text, c.from);
        if (c.time == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.text;
        } else {
            EXPECT_EQ(found.value_or(QString()), QString::fromLatin1(c.time)) << c.text;
        }
        EXPECT_EQ(TimeTextLength(text), c.length) << c.text;
    }
}

TEST(ToInteger, FollowsTheFrameworkRule) {
    EXPECT_EQ(toInteger(QStringLiteral("42")), 42);
    EXPECT_EQ(toInteger(QStringLiteral("  42")), 42);
    EXPECT_EQ(toInteger(QStringLiteral("-7")), -7);
    EXPECT_EQ(toInteger(QStringLiteral("2147483647")), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign would be
    // applied only after that.
    EXPECT_EQ(toInteger(QStringLiteral("-2147483648")), -2147483647 - 1);
    // Spaces are accepted in front of the number but not behind it, and a value one above the int
    // range is an error, not a wrapped number.
    for (const char* bad : {"", " ", "4 2", "42 ", "x", "2147483648", "-", "1.5"}) {
        EXPECT_THROW(toInteger(QString::fromLatin1(bad)), ConversionError) << bad;
    }
}
