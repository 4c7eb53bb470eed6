/*
 * Pins the text contract between the program and its command-line converter: the command that
 * probes a file, and the readers that turn the tool's output into verdicts, seconds, file names
 * and causes. The tests hand literal strings to free functions and start no process. Probe output
 * goes through ParseProbeOutput into one ProbeReport, while conversion output is read by several
 * independent functions that have to agree: a line that one of them reports as information must
 * not count as success or failure for the others. The shared state is two constant strings, so the
 * tests may run in any order.
 */
#include "proc/quodec_contract.h"

#include "launch_token.h"
#include "qt_printers.h"
#include "records/conversion_error.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Taken from the header and not spelled out, so the expected commands below follow a change of its
// value.
const QString Token = QString::fromLatin1(LaunchToken);

// ---- Probe command ----------------------------------------------------------------------

TEST(ProbeCommand, TextAndArgumentsForAnAbsolutePath) {
    // The blank in "my clip.flv" is deliberate: the text form has to hold the name together with
    // quotes, while the argument list carries it as one bare element.
    const ToolCommand command =
        BuildProbeCommand(QStringLiteral("/home/u/Videos/my clip.flv"),
                          QStringLiteral("/home/u/Documents/TOVU/Movaro/inadd.wmv"));
    EXPECT_EQ(command.program, QStringLiteral("Quodec"));
    // The text is not the argument list joined with blanks. It has two blanks after 0.001 where
    // the list has "-nosync", and it quotes both paths. Both forms are therefore compared in full,
    // and neither can be derived from the other.
    EXPECT_EQ(command.text, QStringLiteral("Quodec ") + Token +
                                QStringLiteral(" -y -i \"/home/u/Videos/my clip.flv\" -t 0.001  "
                                               "\"/home/u/Documents/TOVU/Movaro/inadd.wmv\""));
    // Order matters here: the tool's options apply by position, and later tests rely on the source
    // being at index 3 of eight elements, with the output path last.
    EXPECT_EQ(command.arguments,
              (QStringList{Token, QStringLiteral("-y"), QStringLiteral("-i"),
                           QStringLiteral("/home/u/Videos/my clip.flv"), QStringLiteral("-t"),
                           QStringLiteral("0.001"), QStringLiteral("-nosync"),
                           QStringLiteral("/home/u/Documents/TOVU/Movaro/inadd.wmv")}));
}

TEST(ProbeCommand, RelativeSourceIsMadeAbsoluteAgainstTheCurrentFolder) {
    // Computed at run time because the tests may be started from any folder. In the source
    // "a/./b/../clip.flv" the "." drops out and "b/.." cancels itself, which leaves "a/clip.flv"
    // below the current folder.
    const QString expected = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/a/clip.flv"));
    const ToolCommand command =
        BuildProbeCommand(QStringLiteral("a/./b/../clip.flv"), QStringLiteral("/d/inadd.wmv"));
    EXPECT_EQ(command.arguments.at(3), expected);
    // The text form must show the same cleaned absolute path as the argument list, not the
    // relative one that was passed in.
    EXPECT_TRUE(command.text.contains(QLatin1Char('"') + expected + QLatin1Char('"')));
}

TEST(ProbeCommand, ANameThatLooksLikeAnOptionStaysOneArgument) {
    // The name starts with a dash and holds blanks and quotes, so splitting at blanks or reading
    // it as options would change the number of arguments.
    const ToolCommand command =
        BuildProbeCommand(QStringLiteral("/v/-vol 5 \"x\".flv"), QStringLiteral("/d/inadd.wmv"));
    EXPECT_EQ(command.arguments.size(), 8);
    // The quotes inside the name arrive unescaped, because the list is handed over element by
    // element and needs no quoting.
    EXPECT_EQ(command.arguments.at(3), QStringLiteral("/v/-vol 5 \"x\".flv"));
}

TEST(ProbeCommand, DummyLiesInUserDataDir) {
    EXPECT_EQ(ProbeDummyPath(QStringLiteral("/home/u/Documents/TOVU/Movaro")),
              QStringLiteral("/home/u/Documents/TOVU/Movaro/inadd.wmv"));
    // A folder that already ends in a slash must not give "/data//inadd.wmv".
    EXPECT_EQ(ProbeDummyPath(QStringLiteral("/data/")), QStringLiteral("/data/inadd.wmv"));
}

// ---- Probe output -----------------------------------------------------------------------

const QString GoodProbe = QStringLiteral("Input #0, flv, from 'clip.flv':\n"
                                         "  Duration: 00:03:25.40, start: 0.000000\n"
                                         "Resolution:  400x 300\n");

TEST(ProbeOutput, ReadsDurationAndResolution) {
    // The fraction ".40" is cut off and not rounded, and the blanks that pad "  400" and " 300"
    // are ignored when the numbers are read.
    const ProbeReport report = ParseProbeOutput(GoodProbe);
    EXPECT_EQ(report.verdict, ProbeVerdict::Accepted);
    EXPECT_EQ(report.durationText, QStringLiteral("00:03:25"));
    EXPECT_EQ(report.width, 400);
    EXPECT_EQ(report.height, 300);
}

TEST(ProbeOutput, Verdicts) {
    struct Case {
        // Printed with a failed check, since the loop would otherwise not tell which row went
        // wrong.
        const char* name;
        QString output;
        ProbeVerdict verdict;
        QString duration;
    };
    // A well-formed size, added to most rows so that the size cannot be what decides their
    // verdict.
    const QString res = QStringLiteral("\nResolution:  320x 240\n");
    // The rows fix the order of the decisions. "00:00:00.40" is cut to "00:00:00" and is too
    // short, so "00:00:01" is the shortest known length that passes. "N/A" is an accepted unknown
    // length, whereas output without "Duration: " is refused, though both show "--:--:--". A
    // refusal word wins over an unknown length, may stand before or after the duration, and is
    // matched by case. A refused file still reports the duration that was read.
    const Case cases[] = {
        {"under a second", QStringLiteral("Duration: 00:00:00.40") + res, ProbeVerdict::TooShort,
         QStringLiteral("00:00:00")},
        {"one second", QStringLiteral("Duration: 00:00:01.00") + res, ProbeVerdict::Accepted,
         QStringLiteral("00:00:01")},
        {"no duration", QStringLiteral("Input #0, something") + res, ProbeVerdict::NoDuration,
         QStringLiteral("--:--:--")},
        {"unknown length", QStringLiteral("  Duration: N/A, start: 0.000000, bitrate: N/A") + res,
         ProbeVerdict::Accepted, QStringLiteral("--:--:--")},
        {"unknown length with a refusal word", QStringLiteral("Duration: N/A Unsupported") + res,
         ProbeVerdict::ErrorWord, QStringLiteral("--:--:--")},
        {"100 hours and more", QStringLiteral("Duration: 100:00:00.00, start") + res,
         ProbeVerdict::Accepted, QStringLiteral("100:00:00")},
        {"letter case of Duration", QStringLiteral("duration: 00:01:00.00") + res,
         ProbeVerdict::NoDuration, QStringLiteral("--:--:--")},
        {"Unsupported anywhere",
         QStringLiteral("Duration: 00:01:00.00") + res + "Unsupported codec",
         ProbeVerdict::ErrorWord, QStringLiteral("00:01:00")},
        {"Unknown", QStringLiteral("Unknown x Duration: 00:01:00.00") + res,
         ProbeVerdict::ErrorWord, QStringLiteral("00:01:00")},
        {"no such file", QStringLiteral("Duration: 00:01:00.00 no such file"),
         ProbeVerdict::ErrorWord, QStringLiteral("00:01:00")},
        {"Incorrect", QStringLiteral("Duration: 00:01:00.00 Incorrect"), ProbeVerdict::ErrorWord,
         QStringLiteral("00:01:00")},
        {"no file", QStringLiteral("Duration: 00:01:00.00 no file"), ProbeVerdict::ErrorWord,
         QStringLiteral("00:01:00")},
        {"Unable", QStringLiteral("Duration: 00:01:00.00 Unable"), ProbeVerdict::ErrorWord,
         QStringLiteral("00:01:00")},
        // Only the probe's own words refuse a file; "Error" is a conversion's failure word.
        {"Error is not a probe word", QStringLiteral("Duration: 00:01:00.00 Error") + res,
         ProbeVerdict::Accepted, QStringLiteral("00:01:00")},
        {"lower-case unknown", QStringLiteral("Duration: 00:01:00.00 unknown") + res,
         ProbeVerdict::Accepted, QStringLiteral("00:01:00")},
        {"first Duration counts",
         QStringLiteral("Duration: 00:00:05.00 Duration: 00:00:00.00") + res,
         ProbeVerdict::Accepted, QStringLiteral("00:00:05")},
    };
    for (const Case& c : cases) {
        const ProbeReport report = ParseProbeOutput(c.output);
        EXPECT_EQ(report.verdict, c.verdict) << c.name;
        EXPECT_EQ(report.durationText, c.duration) << c.name;
    }
}

TEST(ProbeOutput, EmptyOutputIsAcceptedWithNoLengthOrSize) {
    // Empty output is a case of its own: text that has content but no duration gives NoDuration,
    // while no text at all is accepted with placeholders.
    const ProbeReport report = ParseProbeOutput(QString());
    EXPECT_EQ(report.verdict, ProbeVerdict::Accepted);
    EXPECT_EQ(report.durationText, QStringLiteral("--:--:--"));
    EXPECT_EQ(report.width, 0);
    EXPECT_EQ(report.height, 0);
}

TEST(ProbeOutput, ResolutionFields) {
    struct Case {
        QString line;
        int width;
        int height;
    };
    // The rows fit fixed columns after the colon: five characters of width, one separator, four of
    // height. In "Resolution:    8x   6 and more" these are "    8", "x" and "   6", so the words
    // that follow are not looked at. A second Resolution in the same text is ignored.
    const Case cases[] = {
        {QStringLiteral("Resolution:  400x 300"), 400, 300},
        {QStringLiteral("Resolution: 1920x1080\r\n"), 1920, 1080},
        {QStringLiteral("Resolution:    8x   6 and more"), 8, 6},
        {QStringLiteral("Resolution:  400x 300 Resolution: 9999x9999"), 400, 300},
    };
    for (const Case& c : cases) {
        // The duration line comes first because text without one would be refused before its size
        // is read.
        const ProbeReport report =
            ParseProbeOutput(QStringLiteral("Duration: 00:00:10.00\n") + c.line);
        EXPECT_EQ(report.width, c.width) << c.line.toStdString();
        EXPECT_EQ(report.height, c.height) << c.line.toStdString();
    }
}

TEST(ProbeOutput, NoResolutionLeavesAZeroFrame) {
    // A missing Resolution is no error: the file is accepted with 0 by 0, so callers must expect a
    // zero frame. This differs from a Resolution that is there but unreadable, which the next test
    // refuses.
    const ProbeReport report = ParseProbeOutput(QStringLiteral("Duration: 00:00:10.00\n"));
    EXPECT_EQ(report.verdict, ProbeVerdict::Accepted);
    EXPECT_EQ(report.width, 0);
    EXPECT_EQ(report.height, 0);
}

TEST(ProbeOutput, AResolutionFieldThatIsNoNumberRefusesTheFile) {
    // Each row breaks the fixed columns. In "Resolution: 400x300" the width column is " 400x",
    // which is no number. In "Resolution: 10000x  72" the width reads " 1000", the last 0 falls on
    // the separator, and the height column "x  7" fails.
    const QString lines[] = {
        QStringLiteral("Resolution:  4a0x 300"),
        QStringLiteral("Resolution:  400x 3.0"),
        QStringLiteral("Resolution:"), // cut off: empty fields
        QStringLiteral("Resolution: 400x300"),
        QStringLiteral("Resolution: 10000x  72"), // wider than its field
    };
    for (const QString& line : lines) {
        // Declared outside the macro so that the result assigned inside it can still be checked
        // afterwards.
        ProbeReport report;
        // A column that is no number has to come back as a verdict; an exception must not leave
        // the parser.
        EXPECT_NO_THROW(report = ParseProbeOutput(QStringLiteral("Duration: 00:00:10.00\n") + line +
                                                  QStringLiteral("\nmore")))
            << line.toStdString();
        EXPECT_EQ(report.verdict, ProbeVerdict::FrameSize) << line.toStdString();
        // The reported text ends with its line: the "more" on the next line is not part of it, and
        // the text is kept as the tool wrote it, padding included.
        EXPECT_EQ(report.resolutionText, line);
    }
}

TEST(ProbeOutput, ARefusedOutputIsNotReadForItsSize) {
    // Both parts of this output are bad, which shows the order: the length is judged first, and "
    // abc" is never turned into a number. Reading the size first would give FrameSize instead.
    const ProbeReport report =
        ParseProbeOutput(QStringLiteral("Duration: 00:00:00.10\nResolution:  abcx def"));
    EXPECT_EQ(report.verdict, ProbeVerdict::TooShort);
}

// ---- Conversion progress ----------------------------------------------------------------

TEST(ProgressText, Figure) {
    struct Case {
        const char* name;
        QString text;
        // No value means that the text holds no usable figure, which is different from a progress
        // of 0 seconds.
        std::optional<int> seconds;
    };
    // The figure is what stands between the first "time=" and the first "bitrate", without its
    // fraction: "12.34" gives "12", and "4000.99" gives 4000 because nothing is rounded. If the
    // first "bitrate" stands before "time=", there is no figure, even when a good pair follows.
    // ".00" leaves an empty text and "00:01:02" is no whole number, so both give no value.
    const Case cases[] = {
        {"plain line", QStringLiteral("frame=  31 time=12.34 bitrate= 419.4kbits/s\r"), 12},
        {"example", QStringLiteral("time=10.00 bitrate= 419.4kbits/s"), 10},
        {"blanks before the figure", QStringLiteral("time=   7.50 bitrate= 1kbits/s"), 7},
        {"long job", QStringLiteral("time=4000.99 bitrate=1"), 4000},
        {"first line counts", QStringLiteral("time=3.00 bitrate=1\rtime=4.00 bitrate=1\r"), 3},
        {"no bitrate", QStringLiteral("frame= 3 time=12.34 "), std::nullopt},
        {"bitrate before time=",
         QStringLiteral(" 400kbits/s bitrate\rtime=12.34 bitrate= 1kbits/s"), std::nullopt},
        {"nothing between", QStringLiteral("time=.00 bitrate"), std::nullopt},
        {"no time=", QStringLiteral("frame= 3 bitrate= 1"), std::nullopt},
        {"clock form", QStringLiteral("time=00:01:02.00 bitrate= 1kbits/s"), std::nullopt},
        {"garbage", QStringLiteral("time=ab.cd bitrate="), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressSeconds(c.text), c.seconds) << c.name;
    }
    // The clock form has no seconds for ProgressSeconds, but its text without the fraction is
    // still available for display.
    EXPECT_EQ(ProgressFigureText(QStringLiteral("time=00:01:02.00 bitrate")),
              QStringLiteral("00:01:02"));
}

TEST(ProgressText, SuccessAndFailureWords) {
    // The success text is matched by case: the closing summary with "global headers" counts,
    // "GLOBAL" does not, and neither does an ordinary progress line.
    EXPECT_TRUE(ReportsSuccess(QStringLiteral("video:10kB audio:2kB global headers:0kB")));
    EXPECT_FALSE(ReportsSuccess(QStringLiteral("GLOBAL")));
    EXPECT_FALSE(ReportsSuccess(QStringLiteral("time=1.00 bitrate=1")));

    // Both spellings of "incorrect" count, but the other words do so just in the form shown here;
    // the list after this one holds their lower-case forms.
    const char* failures[] = {"Unknown encoder",
                              "Incorrect codec",
                              "incorrect value",
                              "no file here",
                              "Unable to open",
                              "Could not write",
                              "Error while decoding stream #0"};
    for (const char* text : failures) {
        EXPECT_TRUE(ReportsFailure(QString::fromLatin1(text))) << text;
    }
    // "Unsupported" refuses a file during the probe but does not fail a conversion, so the two
    // word lists must not be merged.
    const char* fine[] = {"error", "could not", "unable", "time=1.00 bitrate=1", "Unsupported"};
    for (const char* text : fine) {
        EXPECT_FALSE(ReportsFailure(QString::fromLatin1(text))) << text;
    }
}

TEST(StreamsLine, TellsEachStreamAndIsNeverJudged) {
    struct Case {
        const char* text;
        const char* picture; // nullptr: no report
        const char* sound;
        const char* shown;
    };
    // The line must begin with "Streams: ", and a carriage return starts a line as well as a
    // newline does. Parts are separated by ";", so the colon in "encoded: MP3" stays in the
    // reason. A stream that is not mentioned gives an empty text and is left out of the shown
    // sentence; when no stream is named at all, there is no report.
    const Case cases[] = {
        {"Streams: picture copied; sound encoded: MP3\nvideo:1kB global headers\n", "copied",
         "encoded: MP3", "picture copied, sound encoded: MP3"},
        {"x\rStreams: picture encoded: 2 sequence headers; sound copied\n",
         "encoded: 2 sequence headers", "copied",
         "picture encoded: 2 sequence headers, sound copied"},
        {"Streams: sound copied\n", "", "copied", "sound copied"},
        {"Streams: picture encoded: trim not on a key picture\n",
         "encoded: trim not on a key picture", "", "picture encoded: trim not on a key picture"},
        {"note: Streams: picture copied\n", nullptr, nullptr, nullptr},
        {"Streams: \n", nullptr, nullptr, nullptr},
        {"video:1kB global headers\n", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto report = ReportsStreams(QString::fromUtf8(c.text));
        // Presence is settled first. A mismatch ends the test here, so a report that gets past
        // this line belongs to a row with expected texts.
        ASSERT_EQ(report.has_value(), c.picture != nullptr) << c.text;
        if (report) {
            EXPECT_EQ(report->picture, QString::fromUtf8(c.picture)) << c.text;
            EXPECT_EQ(report->sound, QString::fromUtf8(c.sound)) << c.text;
            EXPECT_EQ(StreamsText(*report), QString::fromUtf8(c.shown)) << c.text;
        }
    }
    // What the tool says of a stream is told, not judged: no reason fails a job.
    const QString told = QStringLiteral("Streams: picture encoded: Unknown Error; sound copied\n");
    // The reason holds "Unknown" and "Error", both failure words elsewhere, so the readers have to
    // leave this line out before they search.
    EXPECT_FALSE(ReportsFailure(told));
    EXPECT_TRUE(FailureLine(told).isEmpty());
    // The exemption covers that one line; a failure word on the next line still fails the job.
    EXPECT_TRUE(ReportsFailure(told + QStringLiteral("Unable to write\n")));
}

TEST(PublishedOutputLine, NamesTheFileAndIsNeverJudged) {
    struct Case {
        const char* text;
        const char* published; // nullptr: none
    };
    // The path is percent-decoded after the line has been cut out: "100%25" becomes "100%", and
    // "%0A" becomes a newline that would have ended the line had it been written raw.
    const Case cases[] = {
        {"Output file: /out/clip.mp4\nvideo:1kB global headers\n", "/out/clip.mp4"},
        // Any word may stand in a name; "%" and control bytes come escaped.
        {"time=1.00 bitrate= 1kbits/s\rOutput file: /out/Error global 100%25.mp4\n",
         "/out/Error global 100%.mp4"},
        {"Output file: /out/two%0Alines.mp4\n", "/out/two\nlines.mp4"},
        {"Output file: /out/caf\xc3\xa9.mp4\n", "/out/caf\xc3\xa9.mp4"},
        // Only a line that starts with it, and only an absolute path.
        {"note: Output file: /out/x.mp4\n", nullptr},
        {"Output file: x.mp4\n", nullptr},
        {"video:1kB global headers\n", nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QString> published = PublishedOutput(text);
        if (c.published == nullptr) {
            EXPECT_FALSE(published) << c.text;
        } else {
            // The fallback turns a missing result into a failed comparison, with no access to an
            // empty optional.
            EXPECT_EQ(published.value_or(QString()), QString::fromUtf8(c.published)) << c.text;
        }
    }
    // The name holds words of both kinds, "Unable" and "Error" for failure and "global" for
    // success, so one line tests all four readers.
    const QString named = QStringLiteral("Output file: /out/Unable Error global.mp4\n");
    EXPECT_FALSE(ReportsFailure(named));
    EXPECT_FALSE(ReportsSuccess(named));
    EXPECT_TRUE(FailureLine(named).isEmpty());
    EXPECT_TRUE(FailureCause(named).isEmpty());
    // With the name out of the way, the next line decides alone, once as a failure and once as a
    // success.
    EXPECT_TRUE(ReportsFailure(named + QStringLiteral("Unable to write\n")));
    EXPECT_TRUE(ReportsSuccess(named + QStringLiteral("video:1kB global headers\n")));
}

TEST(CarriedLine, SaysWhatWentAlongAndIsNeverJudged) {
    struct Case {
        const char* text;
        const char* carried; // nullptr: no line
    };
    // "nothing" gives an empty text, which is still a value: the tool reported and had nothing to
    // carry. No value means that there was no such line. A carriage return before the newline is
    // not part of the text.
    const Case cases[] = {
        {"Output file: /out/a.mp4\nCarried: title, artist, 5 chapters, cover\nvideo:1kB global\n",
         "title, artist, 5 chapters, cover"},
        {"Carried: nothing\n", ""},
        {"Carried: cover\r\n", "cover"},
        {"note: Carried: title\n", nullptr},
        {"video:1kB global headers\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> carried = CarriedInfo(QString::fromUtf8(c.text));
        if (c.carried == nullptr) {
            EXPECT_FALSE(carried) << c.text;
        } else {
            // The fallback is "?" because an empty text is a valid expectation here and would hide
            // a missing result.
            EXPECT_EQ(carried.value_or(QStringLiteral("?")), QString::fromUtf8(c.carried))
                << c.text;
        }
    }
    // Whatever words it may hold, the line is told and not judged.
    const QString odd = QStringLiteral("Carried: Unknown Error global\n");
    EXPECT_FALSE(ReportsFailure(odd));
    EXPECT_FALSE(ReportsSuccess(odd));
    EXPECT_TRUE(FailureCause(odd).isEmpty());
    EXPECT_TRUE(ReportsSuccess(odd + QStringLiteral("video:1kB global headers\n")));
}

TEST(FailureCauseText, SaysWhatToDoAndKeepsTheToolsLine) {
    struct Case {
        const char* output;
        const char* advice; // the first line of the cause
    };
    // "No such file or directory" appears in two rows with different advice, so the system's
    // reason alone does not decide: the words before it tell whether the destination folder or the
    // source file is gone.
    const Case cases[] = {
        {"Error: The destination disk is full: \"/media/usb\"\n",
         "The disk is full: make room on it or choose another folder."},
        {"Unable to write to the folder \"/media/usb\": Read-only file system\n",
         "The destination folder cannot be written: it is gone, read-only or not yours. Choose "
         "another folder."},
        {"Unable to write to the folder \"/gone\": No such file or directory\n",
         "The destination folder cannot be written: it is gone, read-only or not yours. Choose "
         "another folder."},
        {"Unable to open \"/in/a.flv\": No such file or directory\n",
         "The file is not there any more: it was moved, renamed or deleted."},
    };
    for (const Case& c : cases) {
        const QStringList cause =
            FailureCause(QString::fromUtf8(c.output)).split(QLatin1Char('\n'));
        // The lines are accessed by index below, so a wrong count has to end the test here.
        ASSERT_EQ(cause.size(), 2) << c.output;
        EXPECT_EQ(cause[0], QString::fromUtf8(c.advice)) << c.output;
        // The second line is the tool's own message, unchanged except for the newline at its end,
        // so the path and the system's reason stay visible under the advice.
        EXPECT_EQ(cause[1], QString::fromUtf8(c.output).trimmed());
    }
}

} // namespace
