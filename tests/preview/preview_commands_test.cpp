/*
 * Checks the functions that build the player's and the transcoder's commands, read the player's
 * pause line, shorten a file name and pick the player's window. Each test compares returned values
 * only; no process is started and the tests share no state. A command comes in two forms, a text
 * line and a list of arguments, and both are checked, since they have to describe the same call.
 * The expected values are written out in full, so the blanks in the text count too.
 */
#include "preview/preview_commands.h"

#include "launch_token.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {
// The expected commands take the token from its definition and follow it if it changes.
const QString Token = QString::fromLatin1(LaunchToken);
}

// The path holds quotes, blanks and something that looks like an option. The text leaves the inner
// quotes as they are, so it could not be split back into arguments; the list keeps the path whole
// as its last entry.
TEST(PreviewCommands, PlayerCommandKeepsThePathOneArgument) {
    const QString source = QStringLiteral("/films/a \"b\" -x 9 #1.flv");
    const ToolCommand preview = PlayerCommand(42, source);
    EXPECT_EQ(preview.program, QStringLiteral("Vuplay"));
    EXPECT_EQ(preview.text, QStringLiteral("Vuplay ") + Token +
                                QStringLiteral("  -ss  42 -x 320 -y 240  \"") + source +
                                QLatin1Char('"'));
    EXPECT_EQ(
        preview.arguments,
        (QStringList{Token, QStringLiteral("-ss"), QStringLiteral("42"), QStringLiteral("-x"),
                     QStringLiteral("320"), QStringLiteral("-y"), QStringLiteral("240"), source}));
    // The trim dialog's line ends in one more blank; the arguments are the same.
    const ToolCommand trim = PlayerCommand(0, source, TrailingBlank::Yes);
    EXPECT_TRUE(trim.text.endsWith(QStringLiteral("\" ")));
    EXPECT_TRUE(trim.text.contains(QStringLiteral("  -ss  0 -x")));
}

// A whole second is written without decimals, both after -ss and in the bitmap's name: the
// source's file name, a dash and the second.
TEST(PreviewCommands, SnapshotCommandAsksForOneBitmapBesideTheOutput) {
    const ToolCommand command =
        SnapshotCommand(QStringLiteral("/videos/clip.flv"), 12, QStringLiteral("/out/"));
    EXPECT_EQ(command.program, QStringLiteral("Quodec"));
    EXPECT_EQ(command.text, QStringLiteral("Quodec ") + Token +
                                QStringLiteral(" -i \"/videos/clip.flv\"   -f  image2  -t  0.0001 "
                                               "-ss  12   \"/out/clip.flv-12.bmp\""));
    EXPECT_EQ(command.arguments,
              (QStringList{Token, QStringLiteral("-i"), QStringLiteral("/videos/clip.flv"),
                           QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-t"),
                           QStringLiteral("0.0001"), QStringLiteral("-ss"), QStringLiteral("12"),
                           QStringLiteral("/out/clip.flv-12.bmp")}));
    // No overwrite switch: a second writer of the same bitmap fails instead of writing over it.
    EXPECT_FALSE(command.arguments.contains(QStringLiteral("-y")));
}

// The fraction goes into -ss with three decimals but is cut from the name, so two pictures within
// second 12 share one bitmap name.
TEST(PreviewCommands, SnapshotBetweenTwoSecondsIsNamedAfterTheWholeSecond) {
    const ToolCommand command =
        SnapshotCommand(QStringLiteral("/videos/clip.flv"), 12.48, QStringLiteral("/out/"));
    EXPECT_TRUE(command.text.contains(QStringLiteral("-ss  12.480   \"/out/clip.flv-12.bmp\"")));
    // The first seven arguments, up to the value of -t, are skipped.
    EXPECT_EQ(command.arguments.mid(7),
              (QStringList{QStringLiteral("-ss"), QStringLiteral("12.480"),
                           QStringLiteral("/out/clip.flv-12.bmp")}));
}

// Zero is a valid position and must not be mixed up with no answer, hence the optional. The "nan"
// case matters because Qt's number parsing accepts that word.
TEST(PreviewCommands, ThePlayersPauseLineTellsThePictureOnScreen) {
    const struct {
        const char* line;
        std::optional<double> seconds;
    } cases[] = {
        {"pause seconds=12.480", 12.48},
        {"pause seconds=0.000", 0.0},
        {"play seconds=12.480", std::nullopt},
        {"pause seconds=", std::nullopt},
        {"pause seconds=nan", std::nullopt},
        {"pause seconds=-1.000", std::nullopt},
        {"Vuplay: cannot open the window", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PausedAtSeconds(QString::fromLatin1(c.line)), c.seconds) << c.line;
    }
}

// The limit counts the extension: 22 characters stay whole, while 23 become the first four, three
// dots and the last eight, 15 in all.
TEST(PreviewCommands, ShortVideoNameKeepsFourAndEightCharacters) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"abcdefghijklmnopqrstuvw.flv", "abcd...tuvw.flv"},
        {"abcdefghijklmnopqr.flv", "abcdefghijklmnopqr.flv"}, // 22 characters: whole
        {"abcdefghijklmnopqrs.flv", "abcd...pqrs.flv"},       // 23 characters
        {"a.flv", "a.flv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortVideoName(QString::fromLatin1(c.name)), QString::fromLatin1(c.shown))
            << c.name;
    }
}

// A window is given as its id and its pid, with pid 0 for unknown; 77 is the started player's pid.
// A window with that pid wins, then one without a pid that is not in the list from before the
// start; otherwise the result is 0.
TEST(PreviewCommands, ChoosesTheStartedPlayersWindow) {
    const struct {
        const char* what;
        QList<ForeignWindow> windows;
        QList<quint32> before;
        quint32 chosen;
    } cases[] = {
        {"its own pid wins over a window without one", {{1, 0}, {2, 77}}, {}, 2},
        {"another program's window is never taken", {{3, 55}}, {}, 0},
        {"a window without pid that appeared after the start", {{4, 0}}, {}, 4},
        {"a window without pid that was there before", {{5, 0}}, {5}, 0},
        {"nothing titled so", {}, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChoosePlayerWindow(c.windows, 77, c.before), c.chosen) << c.what;
    }
}
