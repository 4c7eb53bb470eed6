/*
 * Pins the exact wording and columns of the report lines, because other programs find figures in
 * them by position and by marker words. Each test passes fixed numbers or paths to one line
 * builder and compares the whole string or the characters at set offsets. The failure word list is
 * the shared thread: lines told on success must hold none of its words, and library messages must
 * hold none after rewording.
 */
#include "report_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace quodec;

namespace {

// A plain substring search that minds upper and lower case, so a listed word also counts when it
// sits inside a longer one.
bool hasFailureWord(const std::string& text) {
    for (const auto& word : failureWords()) {
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(QuodecReportText, DurationLineAsTheProbeReadsIt) {
    struct Case {
        std::int64_t micros;
        const char* shown; // the 8 characters the probe takes after "Duration: "
    };
    // The time is rounded to hundredths before it is split, so a carry reaches the whole seconds:
    // 3723.995 s becomes 3724.00 and shows 01:02:04, while 3723.99 s stays at 01:02:03.
    const Case cases[] = {
        {205400000, "00:03:25"},  {999999, "00:00:01"},     {400000, "00:00:00"},
        {3723995000, "01:02:04"}, {3723990000, "01:02:03"}, {0, "00:00:00"},
    };
    for (const auto& c : cases) {
        const std::string line = durationLine(c.micros, 0.0, 409000);
        const auto at = line.find("Duration:");
        ASSERT_NE(at, std::string::npos);
        // The 10 skips the nine characters of "Duration:" and the space after them.
        EXPECT_EQ(line.substr(at + 10, 8), c.shown) << line;
    }
    EXPECT_NE(durationLine(205400000, 0.0, 409000).find("Duration: 00:03:25.40"),
              std::string::npos);
    // A negative length stands for an unknown one and must not be printed as a time.
    EXPECT_NE(durationLine(-1, 0.0, -1).find("Duration: N/A"), std::string::npos);
}

TEST(QuodecReportText, ResolutionFieldsAtTheirPlaces) {
    // Both numbers are right-aligned in four characters. "Resolution: " takes places 0 to 11, the
    // width 12 to 15, the x 16 and the height 17 to 20, so a short number must be padded or the
    // height moves.
    EXPECT_EQ(resolutionLine(400, 300), "Resolution:  400x 300");
    EXPECT_EQ(resolutionLine(1280, 720), "Resolution: 1280x 720");
    EXPECT_EQ(resolutionLine(80, 6), "Resolution:   80x   6");
    const std::string line = resolutionLine(480, 272);
    // The caller reads 4 characters from 12 and from 17 places after the word's first letter.
    EXPECT_EQ(line.substr(12, 4), " 480");
    EXPECT_EQ(line.substr(17, 4), " 272");
}

TEST(QuodecReportText, ProgressLineHasTheFigureTheMonitorReads) {
    ProgressFigures figures;
    figures.frames = 250;
    figures.bytes = 524288;
    figures.seconds = 10.0;
    const std::string line = progressLine(figures);
    EXPECT_EQ(line.back(), '\r');
    const auto p = line.find("time=");
    const auto q = line.find("bitrate");
    ASSERT_NE(p, std::string::npos);
    ASSERT_NE(q, std::string::npos);
    // With this text q - p is 11. Taking away 9, five for "time=" and four for ".00 ", leaves the
    // two characters of the whole seconds, so exactly two decimals and one space must follow them.
    EXPECT_EQ(line.substr(p, 18), "time=10.00 bitrate");
    // The monitor's figure: from after "time=", q - p - 9 characters (1-based positions).
    EXPECT_EQ(line.substr(p + 5, (q + 1) - (p + 1) - 9), "10");

    // Times round to two decimals, and one below zero is shown as zero, since a minus sign would
    // end up in the figure the monitor cuts out.
    figures.seconds = 123.456;
    EXPECT_NE(progressLine(figures).find("time=123.46 bitrate="), std::string::npos);
    figures.seconds = -0.5;
    EXPECT_NE(progressLine(figures).find("time=0.00 bitrate="), std::string::npos);
}

TEST(QuodecReportText, SuccessTextsHoldNoFailureWord) {
    const SummaryFigures summary{1000, 2000, 40, 3100};
    EXPECT_NE(summaryLine(summary).find("global"), std::string::npos);
    EXPECT_FALSE(hasFailureWord(summaryLine(summary)));
    EXPECT_FALSE(hasFailureWord(progressLine({})));
    EXPECT_FALSE(hasFailureWord(durationLine(-1, 0.0, -1)));
    EXPECT_FALSE(hasFailureWord(resolutionLine(320, 240)));
    EXPECT_FALSE(hasFailureWord(publishedNote(12.34)));
    EXPECT_EQ(publishedNote(12.34), "note: published in 12.3 ms");
}

// The published path comes back as one line whatever bytes it holds; the rest stays as it is.
TEST(QuodecReportText, OutputFileLineEscapesWhatWouldBreakTheLine) {
    struct Case {
        std::string path;
        std::string line;
    };
    // The percent sign is escaped too, so an escape can't be confused with a percent sign from the
    // path. Control bytes and 0x7f become two upper-case hex digits; spaces, quotes and UTF-8
    // bytes stay. "Error" in a path is left alone, as rewording it would name another file.
    const Case cases[] = {
        {"/home/u/TOVU/clip.mp4", "Output file: /home/u/TOVU/clip.mp4"},
        {"/t/100% Error.mp4", "Output file: /t/100%25 Error.mp4"},
        {"/t/a\nb\rc\td\x01\x1f\x7f.mp4", "Output file: /t/a%0Ab%0Dc%09d%01%1F%7F.mp4"},
        {"/t/\xc3\xa9t\xc3\xa9 \"q\" (new).mp4",
         "Output file: /t/\xc3\xa9t\xc3\xa9 \"q\" (new).mp4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputFileLine(c.path), c.line);
    }
}

TEST(QuodecReportText, DestinationFaultsAreToldPlainly) {
    for (const int full : {ENOSPC, EDQUOT}) {
        EXPECT_EQ(destinationFaultLine("/media/stick", full),
                  "Error: The destination disk is full: \"/media/stick\"");
    }
    for (const int gone : {ENOENT, EROFS, EACCES, EPERM, EIO}) {
        const auto line = destinationFaultLine("/media/stick", gone);
        ASSERT_TRUE(line.has_value()) << gone;
        // rfind with position 0 matches only at the start of the line. The size check after it
        // demands that some reason follows the colon.
        EXPECT_EQ(line->rfind("Unable to write to the folder \"/media/stick\": ", 0), 0u) << *line;
        EXPECT_GT(line->size(),
                  std::string("Unable to write to the folder \"/media/stick\": ").size());
    }
    // Error numbers that don't point at the destination give no line at all.
    EXPECT_FALSE(destinationFaultLine("/media/stick", EINVAL).has_value());
    EXPECT_FALSE(destinationFaultLine("/media/stick", EEXIST).has_value());
}

TEST(QuodecReportText, RewordingRemovesEveryFailureWord) {
    const std::string library =
        "Error while decoding: Unknown tag, Unsupported codec, no such file, Incorrect size, "
        "incorrect header, no file given, Unable to seek, Could not find codec";
    // Only the listed spellings are changed: "Error while" comes back with a small e, and text
    // without a listed word comes back untouched.
    const std::string reworded = rewordFailureWords(library);
    EXPECT_FALSE(hasFailureWord(reworded)) << reworded;
    EXPECT_NE(reworded.find("error while decoding"), std::string::npos);
    EXPECT_NE(reworded.find("could not find codec"), std::string::npos);
    EXPECT_EQ(rewordFailureWords("plain text"), "plain text");
}

TEST(QuodecReportText, EndedEarlyLineNamesWhereTheInputEnded) {
    EXPECT_EQ(endedEarlyLine(5.04, 20.0), "Unable to convert the whole range: the input ended at "
                                          "0:00:05 of 0:00:20 (the part converted is kept)");
    // 3725 s is 3600 + 2 * 60 + 5, shown as 1:02:05. The hours have no leading zero here, unlike
    // those of the duration line.
    EXPECT_NE(endedEarlyLine(3725.0, 7200.0).find("1:02:05 of 2:00:00"), std::string::npos);
}
