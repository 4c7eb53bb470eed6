#include "report_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace quodec;

namespace {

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
    const Case cases[] = {
        {205400000, "00:03:25"},  {999999, "00:00:01"},     {400000, "00:00:00"},
        {3723995000, "01:02:04"}, {3723990000, "01:02:03"}, {0, "00:00:00"},
    };
    for (const auto& c : cases) {
        const std::string line = durationLine(c.micros, 0.0, 409000);
        const auto at = line.find("Duration:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(line.substr(at + 10, 8), c.shown) << line;
    }
    EXPECT_NE(durationLine(205400000, 0.0, 409000).find("Duration: 00:03:25.40"),
              std::string::npos);
    EXPECT_NE(durationLine(-1, 0.0, -1).find("Duration: N/A"), std::string::npos);
}

TEST(QuodecReportText, ResolutionFieldsAtTheirPlaces) {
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
    EXPECT_EQ(line.substr(p, 18), "time=10.00 bitrate");
    // The monitor's figure: from after "time=", q - p - 9 characters (1-based positions).
    EXPECT_EQ(line.substr(p + 5, (q + 1) - (p + 1) - 9), "10");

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
}

TEST(QuodecReportText, RewordingRemovesEveryFailureWord) {
    const std::string library =
        "Error while decoding: Unknown tag, Unsupported codec, no such file, Incorrect size, "
        "incorrect header, no file given, Unable to seek, Could not find codec";
    const std::string reworded = rewordFailureWords(library);
    EXPECT_FALSE(hasFailureWord(reworded)) << reworded;
    EXPECT_NE(reworded.find("error while decoding"), std::string::npos);
    EXPECT_NE(reworded.find("could not find codec"), std::string::npos);
    EXPECT_EQ(rewordFailureWords("plain text"), "plain text");
}

TEST(QuodecReportText, EndedEarlyLineNamesWhereTheInputEnded) {
    EXPECT_EQ(endedEarlyLine(5.04, 20.0), "Unable to convert the whole range: the input ended at "
                                          "0:00:05 of 0:00:20 (the part converted is kept)");
    EXPECT_NE(endedEarlyLine(3725.0, 7200.0).find("1:02:05 of 2:00:00"), std::string::npos);
}
