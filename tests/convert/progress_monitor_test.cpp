/*
 * Feeds chunks of converter output to a ProgressMonitor and checks the step that comes back: an
 * optional bar position, an optional status text and a verdict. The tables build a new monitor for
 * each row, so no text or state carries over between rows. Text that settles nothing leaves the
 * verdict at Running; a summary or an error text settles it, and so does endedWithoutVerdict. The
 * last tests pin down the exact failure text and the rounding of percentages.
 */
#include "convert/progress_monitor.h"

#include "qt_printers.h"
#include "records/job_list_model.h"

#include <gtest/gtest.h>

namespace {

// The bar takes the seconds after time= with the fraction dropped, and the status is that figure
// as a percentage of the job's length: 10 of 200 seconds gives bar 10 and 5%. Neither is capped,
// so 103 of 100 seconds gives 103 and 103%.
TEST(ProgressMonitor, ProgressLineSetsBarAndPercentage) {
    struct Case {
        const char* name;
        int jobSeconds;
        QString text;
        // An empty optional is an expectation too: the step must then carry no bar position at
        // all, which differs from position 0.
        std::optional<int> bar;
        std::optional<QString> status;
    };
    // A reading needs a plain number of seconds after time= and a bitrate behind it. The row that
    // starts with a bitrate gives nothing even though another bitrate follows the figure. A job
    // length of 0 still moves the bar but leaves no percentage to show.
    const Case cases[] = {
        {"example", 200, "frame=  1 time=10.00 bitrate= 419.4kbits/s\r", 10, QString("5%")},
        {"twelve seconds", 100, "time=12.34 bitrate= 1kbits/s", 12, QString("12%")},
        {"half goes down to even", 8, "time=1.00 bitrate= 1kbits/s", 1, QString("12%")},
        {"half goes up to even", 8, "time=3.00 bitrate= 1kbits/s", 3, QString("38%")},
        {"past the end", 100, "time=103.00 bitrate= 1kbits/s", 103, QString("103%")},
        {"bitrate before time=", 100, "1kbits/s bitrate\rtime=50.00 bitrate= 1", std::nullopt,
         std::nullopt},
        {"no bitrate", 100, "time=50.00 ", std::nullopt, std::nullopt},
        {"figure in clock form", 100, "time=00:00:50.00 bitrate= 1kbits/s", std::nullopt,
         std::nullopt},
        {"job of no length: bar only", 0, "time=5.00 bitrate= 1kbits/s", 5, std::nullopt},
        {"nothing read", 100, "", std::nullopt, std::nullopt},
        {"other output", 100, "Duration: 00:01:40.00\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const MonitorStep step = ProgressMonitor(c.jobSeconds).feed(c.text);
        EXPECT_EQ(step.barPosition, c.bar) << c.name;
        EXPECT_EQ(step.status, c.status) << c.name;
        EXPECT_EQ(step.verdict, JobVerdict::Running) << c.name;
    }
}

TEST(ProgressMonitor, Verdicts) {
    struct Case {
        const char* name;
        QString text;
        JobVerdict verdict;
    };
    // Failure wins when one chunk holds both kinds of text, as in the row with "global headers"
    // and "Error writing trailer". Matching respects letter case, so "error" and "GLOBAL" decide
    // nothing.
    const Case cases[] = {
        {"summary", "video:120kB audio:20kB global headers:0kB muxing overhead",
         JobVerdict::Succeeded},
        {"progress then summary", "time=99.00 bitrate= 1kbits/s\rvideo:1kB global headers",
         JobVerdict::Succeeded},
        {"Unknown", "Unknown encoder 'x'", JobVerdict::Failed},
        {"Incorrect", "Incorrect frame size", JobVerdict::Failed},
        {"incorrect", "incorrect codec parameters", JobVerdict::Failed},
        {"no file", "no file to write", JobVerdict::Failed},
        {"Unable", "Unable to find a suitable output format", JobVerdict::Failed},
        {"Could not", "Could not open codec", JobVerdict::Failed},
        {"Error inside a message", "time=3.00 bitrate=1\rError while decoding stream #0:0",
         JobVerdict::Failed},
        {"success and failure together", "global headers\nError writing trailer",
         JobVerdict::Failed},
        {"letter case of the words", "error GLOBAL could not", JobVerdict::Running},
    };
    for (const Case& c : cases) {
        const MonitorStep step = ProgressMonitor(100).feed(c.text);
        EXPECT_EQ(step.verdict, c.verdict) << c.name;
        // A final verdict puts the bar back to 0, even when the same chunk carried progress such
        // as time=99.00.
        switch (c.verdict) {
        case JobVerdict::Succeeded:
            EXPECT_EQ(step.status, JobStatus::Done) << c.name;
            EXPECT_EQ(step.barPosition, 0) << c.name;
            break;
        case JobVerdict::Failed:
            EXPECT_EQ(step.status, JobStatus::Failed) << c.name;
            EXPECT_EQ(step.barPosition, 0) << c.name;
            break;
        case JobVerdict::Running:
            EXPECT_FALSE(step.status) << c.name;
            break;
        }
    }
}

// Output that stops without a summary or an error counts as a failure, with the same status and
// bar as a failure found in the text.
TEST(ProgressMonitor, EndWithoutVerdictFails) {
    const MonitorStep step = ProgressMonitor(100).endedWithoutVerdict();
    EXPECT_EQ(step.verdict, JobVerdict::Failed);
    EXPECT_EQ(step.status, JobStatus::Failed);
    EXPECT_EQ(step.barPosition, 0);
}

TEST(ProgressMonitor, FailedStatusIsTheTenCharacterWord) {
    // The blanks at both ends are part of the ten characters, so a trimmed copy would not compare
    // equal.
    EXPECT_EQ(JobStatus::Failed, QStringLiteral(" -  -  -  "));
    EXPECT_EQ(JobStatus::Failed.size(), 10);
}

TEST(ProgressMonitor, PercentOf) {
    // Exact halves go to the even neighbour: 12.5 becomes 12, 37.5 becomes 38 and 62.5 becomes 62.
    // Rounding halves up would give 13 and 63.
    EXPECT_EQ(ProgressMonitor::percentOf(1, 8), 12);
    EXPECT_EQ(ProgressMonitor::percentOf(3, 8), 38);
    EXPECT_EQ(ProgressMonitor::percentOf(5, 8), 62);
    EXPECT_EQ(ProgressMonitor::percentOf(1, 3), 33);
    EXPECT_EQ(ProgressMonitor::percentOf(2, 3), 67);
    EXPECT_EQ(ProgressMonitor::percentOf(0, 10), 0);
    // The percentage would be 3,000,000,000, above the signed 32-bit maximum of 2,147,483,647, so
    // there is no value. A length of zero or less gives none either.
    EXPECT_EQ(ProgressMonitor::percentOf(30000000, 1), std::nullopt); // beyond 32 bits
    EXPECT_EQ(ProgressMonitor::percentOf(5, 0), std::nullopt);
    EXPECT_EQ(ProgressMonitor::percentOf(5, -3), std::nullopt);
}

} // namespace
