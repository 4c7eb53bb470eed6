// The player as the application meets it, on a real X server: its window, the keys another
// program sends it, its start second, its picture, embedding into a foreign window, sound.
// The player reports what it shows with --trace; pictures are also read back from the screen.

#include "flv_edit.h"
#include "launch_token.h"
#include "media_fixtures.h"
#include "player_process.h"
#include "x11_helpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>

using fixtures::XConnection;
using fixtures::XPixels;
using fixtures::XWindowId;
using vuplay_test::PlayerProcess;
using vuplay_test::traceValue;

namespace {

// The title is only half of the key: windows are looked up by title and process id together, so a
// window of another process with this title is not meant to match.
const std::string WindowTitle = "Preview";
// These three are upper limits for waits on an event, in milliseconds. The fixed sleeps in the
// tests are separate and pass through pause().
constexpr int WindowLimitMs = 5000;
constexpr int LineLimitMs = 5000;
constexpr int ExitLimitMs = 5000;

// Resident memory of a process in kB, from /proc; -1 when it cannot be read.
long residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Files under /proc report a size of zero, so the text is read whole rather than by size.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // For "VmRSS:   51234 kB", mid(6) drops the label, trimmed() the blanks around the
            // rest, and the part before the next space is 51234.
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

void pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool isBlack(std::uint32_t rgb) {
    // Each channel must be below 16, which leaves room for small conversion errors: 0x0f0f0f still
    // counts as black, 0x100000 does not.
    return ((rgb >> 16) & 0xff) < 16 && ((rgb >> 8) & 0xff) < 16 && (rgb & 0xff) < 16;
}

// Makes a test clip with its key frames two seconds apart, so a start second between them
// tells a precise start from a start at the key frame. `soundDelay`: seconds of the clip
// before its sound starts.
bool makeTestClip(const QString& path, int width, int height, double seconds, bool video,
                  bool audio, double soundDelay = 0) {
    // With -v error the output holds nothing but errors, so it can serve as the failure message.
    // With -y ffmpeg overwrites an existing file instead of asking.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    const QString length = QString::number(seconds, 'f', 3);
    if (video) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3")
                    .arg(width)
                    .arg(height)
                    .arg(length);
    }
    if (audio) {
        if (soundDelay > 0) {
            // -itsoffset applies to the input that follows it, so it has to stand before the -i of
            // the sound and after the video input, which keeps its own times.
            args << QStringLiteral("-itsoffset") << QString::number(soundDelay);
        }
        // The tone is shortened by the delay so that sound and picture end together: 8 seconds
        // with a delay of 3 gives 5 seconds of tone, from second 3 to second 8.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1")
                    .arg(QString::number(seconds - soundDelay, 'f', 3));
    }
    if (video) {
        // At 25 pictures a second, a group of 50 pictures gives the two seconds between key
        // frames.
        args << QStringLiteral("-c:v") << QStringLiteral("flv1") << QStringLiteral("-g")
             << QStringLiteral("50");
    }
    if (audio) {
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    }
    args << path;
    const fixtures::RunResult result = fixtures::run(QStringLiteral("ffmpeg"), args, 120000);
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here,
    // and the returned false lets the caller's ASSERT_TRUE stop the setup.
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    return result.exitCode == 0;
}

// Shared ground for the tests. The temporary directory, the player's copy and the clips are made
// once for the suite and held in static members; the X connection belongs to the fixture object,
// so each test gets a new one. Tests that write into the directory use file names of their own or
// replace what an earlier test left.
class VuplayWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first, because clip() and the path of the player's copy are built from this
        // directory.
        dir_ = new QTemporaryDir();
        ASSERT_TRUE(dir_->isValid());
        // A copy under a name of its own: a test elsewhere that ends players by name does
        // not end these.
        player_ = dir_->filePath(QStringLiteral("vuplay-window-test"));
        ASSERT_TRUE(QFile::copy(fixtures::exeDir() + QStringLiteral("/Vuplay"), player_));
        // The lengths follow from the tests: 12 seconds hold the starts at 5 and 7.3 with time
        // left to play, while a start at 30 lies well past the end.
        ASSERT_TRUE(makeTestClip(clip("main.flv"), 320, 240, 12, true, true));
        ASSERT_TRUE(makeTestClip(clip("wide.flv"), 640, 360, 6, true, true));
        ASSERT_TRUE(makeTestClip(clip("short.flv"), 320, 240, 1.5, true, true));
        ASSERT_TRUE(makeTestClip(clip("silent.flv"), 320, 240, 6, true, false));
        // Without video the size is not used, hence the zeros.
        ASSERT_TRUE(makeTestClip(clip("sound.flv"), 0, 0, 6, false, true));
        ASSERT_TRUE(makeTestClip(clip("late.flv"), 320, 240, 8, true, true, 3));
        // Decoded whole, its pictures would take some 250 MB.
        ASSERT_TRUE(makeTestClip(clip("long.flv"), 640, 360, 30, true, false));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the directory with the clips, the player's copy
        // and the recorded sound.
        delete dir_;
        dir_ = nullptr;
    }
    // A fatal failure in SetUp() keeps the test body from running, so the tests can use x_ without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(x_.isOpen()) << "no X display: run under xvfb-run"; }

    static QString clip(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }

    // Without a sound device of the test's choosing a player stays silent.
    static QProcessEnvironment environment(const QString& audioDriver = QStringLiteral("dummy")) {
        // Starts from the whole system environment, because the player needs DISPLAY from it to
        // reach the same X server as the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), audioDriver);
        // SDL's disk driver writes the samples it would play to this file. The variable has no
        // effect with the dummy driver.
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"),
                   dir_->filePath(QStringLiteral("sound.raw")));
        return env;
    }

    // Starts the player as the application does (plus --trace) and waits for its window.
    XWindowId launch(PlayerProcess& player, const QString& source, double seconds = 0,
                     int width = 320, int height = 240,
                     const QProcessEnvironment& env = environment()) {
        const QStringList args{QString::fromLatin1(LaunchToken), QStringLiteral("-ss"),
                               QString::number(seconds),         QStringLiteral("-x"),
                               QString::number(width),           QStringLiteral("-y"),
                               QString::number(height),          source,
                               QStringLiteral("--trace")};
        // Failures here are recorded but cannot end the test, since this function returns a value.
        // Callers therefore have to check the result against 0 before they use the window.
        if (!player.start(player_, args, env)) {
            ADD_FAILURE() << "the player did not start";
            return 0;
        }
        const XWindowId window = x_.waitForTopLevel(WindowTitle, player.pid(), WindowLimitMs);
        EXPECT_NE(window, 0u) << "no window titled Preview: " << player.errorOutput().toStdString();
        return window;
    }

    // A window of another program holding the keyboard focus.
    XWindowId focusElsewhere() {
        // In a corner: the player's window is centred on the screen.
        const XWindowId other = x_.createWindow(0, 0, 100, 100);
        EXPECT_NE(other, 0u);
        EXPECT_TRUE(x_.setFocus(other));
        // Reads the focus back, so the tests that follow with sendKey() know that the player's
        // window does not hold it.
        EXPECT_EQ(x_.focus(), other);
        return other;
    }

    // On top of whatever may cover it, and given time to repaint what was covered.
    XPixels grabRaised(XWindowId window) {
        x_.raise(window);
        pause(150);
        return x_.grab(window);
    }

    // The picture of `source` at `seconds` as the ffmpeg command decodes it, scaled to
    // width x height, as RGB bytes; empty when ffmpeg fails.
    static QByteArray ffmpegPicture(const QString& source, double seconds, int width, int height) {
        // Every call writes to this same file, so the bytes returned belong to the latest call.
        const QString path = dir_->filePath(QStringLiteral("expected.rgb"));
        // Asks for half a millisecond less than the wanted time, because ffmpeg drops pictures
        // before the -ss position and rounding could drop the wanted one. For a picture at 2.04 it
        // asks for 2.0395: the one at 2.00 is still dropped and 2.04 is the first to come out.
        const fixtures::RunResult made = fixtures::run(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-ss"), QString::number(seconds - 0.0005, 'f', 4), QStringLiteral("-i"),
             source, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
             QStringLiteral("scale=%1:%2:flags=bilinear").arg(width).arg(height),
             QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-f"),
             QStringLiteral("rawvideo"), path});
        EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Ends the player as a user would and checks that it went cleanly. The tests call it last,
    // when they need nothing more from the window. An ASSERT that fails in here leaves only this
    // function, not the calling test.
    static void quit(PlayerProcess& player, XConnection& x, XWindowId window) {
        EXPECT_TRUE(x.sendKey(window, 'q'));
        ASSERT_TRUE(player.waitForExit(ExitLimitMs)) << "Q did not end the player";
        // Checked apart from the exit code, which has no meaning for a process that crashed.
        EXPECT_TRUE(player.exitedNormally());
        EXPECT_EQ(player.exitCode(), 0) << player.errorOutput().toStdString();
    }

    static QTemporaryDir* dir_;
    static QString player_;
    XConnection x_;
};

QTemporaryDir* VuplayWindow::dir_ = nullptr;
QString VuplayWindow::player_;

} // namespace

TEST_F(VuplayWindow, OneWindowTitledPreviewOfTheRequestedSize) {
    const struct {
        int width;
        int height;
    } sizes[] = {{320, 240}, {400, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // Declared inside the loop, so each size gets a player of its own; quit() has waited for
        // the previous one to exit before the next starts.
        PlayerProcess player;
        const XWindowId window = launch(player, clip("main.flv"), 0, size.width, size.height);
        ASSERT_NE(window, 0u);
        // Exactly one: a second top-level window with the same title would leave the application
        // unsure which one to embed.
        EXPECT_EQ(x_.findTopLevel(WindowTitle, player.pid()).size(), 1u);
        EXPECT_EQ(x_.size(window).width, size.width);
        EXPECT_EQ(x_.size(window).height, size.height);
        EXPECT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());
        quit(player, x_, window);
    }
}

TEST_F(VuplayWindow, PauseKeyStopsThePictureAndAgainResumesIt) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("main.flv"), 1);
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(player.waitForLine(QStringLiteral("frame "), LineLimitMs).isEmpty());
    // From here the player's window is without the focus, so the P presses below must work by
    // being sent to the window itself.
    focusElsewhere();

    ASSERT_TRUE(x_.sendKey(window, 'p'));
    ASSERT_FALSE(player.waitForLine(QStringLiteral("pause"), LineLimitMs).isEmpty());
    // Counted only after the pause line has arrived, since pictures may still be reported between
    // the key press and the moment the player acts on it.
    const int framesAtPause = player.linesStartingWith(QStringLiteral("frame ")).size();
    pause(400);
    const XPixels first = grabRaised(window);
    pause(400);
    const XPixels second = grabRaised(window);
    // Two failed grabs would both be empty and compare equal, so the first has to hold pixels.
    ASSERT_FALSE(first.pixels.empty());
    EXPECT_EQ(first.pixels, second.pixels) << "the picture changed while paused";
    // The two waits and two grabs take at least 1.1 seconds, in which a running clip of 25
    // pictures a second would have reported more than 25 new ones.
    EXPECT_EQ(player.linesStartingWith(QStringLiteral("frame ")).size(), framesAtPause);

    ASSERT_TRUE(x_.sendKey(window, 'p'));
    ASSERT_FALSE(player.waitForLine(QStringLiteral("play"), LineLimitMs).isEmpty());
    EXPECT_FALSE(player.waitForLine(QStringLiteral("frame "), LineLimitMs).isEmpty());
    pause(400);
    // The moving test pattern must differ from the paused picture after 400 ms of play, which
    // shows that the window is redrawn and not just that frame lines are printed.
    EXPECT_NE(grabRaised(window).pixels, second.pixels) << "the picture did not move again";
    quit(player, x_, window);
}

// The application reads where the player paused, without asking for the diagnostics.
TEST_F(VuplayWindow, EveryPauseTellsThePictureOnScreenWithoutTrace) {
    // launch() is not used here because it always adds --trace.
    PlayerProcess player;
    const QStringList args{QString::fromLatin1(LaunchToken), QStringLiteral("-ss"),
                           QStringLiteral("3"), clip("main.flv")};
    ASSERT_TRUE(player.start(player_, args, environment()));
    const XWindowId window = x_.waitForTopLevel(WindowTitle, player.pid(), WindowLimitMs);
    ASSERT_NE(window, 0u);
    // Without --trace there is no first-frame line to wait for, so a fixed time lets playback get
    // going.
    pause(700);
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    const QString first = player.waitForLine(QStringLiteral("pause seconds="), LineLimitMs);
    ASSERT_FALSE(first.isEmpty());
    const double pausedAt = traceValue(first, QStringLiteral("seconds"));
    // Play began at second 3 and ran for about 0.7 seconds. The upper bound of 6 leaves room for a
    // slow machine, yet a position counted from somewhere else would fall outside.
    EXPECT_GE(pausedAt, 3.0);
    EXPECT_LT(pausedAt, 6.0);
    // Nothing else is printed without --trace: no frame or play lines.
    EXPECT_TRUE(player.linesStartingWith(QStringLiteral("frame")).isEmpty());

    ASSERT_TRUE(x_.sendKey(window, 'p'));
    // Lets the picture move on between the two pauses, so the second position has to be greater
    // than the first.
    pause(600);
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    const QString second = player.waitForLine(QStringLiteral("pause seconds="), LineLimitMs);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_GT(traceValue(second, QStringLiteral("seconds")), pausedAt);
    EXPECT_TRUE(player.linesStartingWith(QStringLiteral("play")).isEmpty());
    quit(player, x_, window);
}

TEST_F(VuplayWindow, QuickPausePlayPairCountsAsTwoPresses) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("main.flv"));
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());
    // Press, release, press, release at once: SDL may take the second press for auto-repeat.
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    // A player that dropped the second press as auto-repeat would print the pause line but no play
    // line, and the second wait would run out.
    EXPECT_FALSE(player.waitForLine(QStringLiteral("pause"), LineLimitMs).isEmpty());
    EXPECT_FALSE(player.waitForLine(QStringLiteral("play"), LineLimitMs).isEmpty());
    quit(player, x_, window);
}

TEST_F(VuplayWindow, QuitKeyEndsWithCodeZeroWhileAnotherWindowHasTheFocus) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("main.flv"));
    ASSERT_NE(window, 0u);
    // The Q that quit() sends must take effect although the keyboard focus is in another program's
    // window.
    focusElsewhere();
    quit(player, x_, window);
    // quit() has already waited for the process to end, so the server should no longer know the
    // window.
    EXPECT_FALSE(x_.exists(window));
}

TEST_F(VuplayWindow, StartsAtTheFrameOfTheRequestedSecondNotAtTheKeyFrame) {
    // Video time stamps of the clip, seconds from its start.
    const QString source = clip("main.flv");
    std::vector<double> stamps;
    for (const QString& line :
         fixtures::probe(source, QStringLiteral("packet=pts_time"), QStringLiteral("v"))
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each line has the form "pts_time=7.280"; the part after the equals sign is the time.
        stamps.push_back(line.section(QLatin1Char('='), 1).toDouble());
    }
    // Twelve seconds at 25 pictures make about 300 stamps. The check catches a probe that returned
    // little or nothing, and guarantees that front() below has an element.
    ASSERT_GT(stamps.size(), 100u);
    // The picture on screen at second s is the last one that starts at or before it.
    auto frameAt = [&](double s) {
        double found = stamps.front();
        for (double stamp : stamps) {
            if (stamp <= s + 0.0005) {
                found = std::max(found, stamp);
            }
        }
        return found;
    };

    // Seconds 5 and 7.3 lie a second or more after the key frame before them, so a start at the
    // key frame misses the expected stamp by far.
    const double starts[] = {0, 5, 7.3, 30 /* past the end: the last picture */};
    for (double start : starts) {
        SCOPED_TRACE(start);
        PlayerProcess player;
        const XWindowId window = launch(player, source, start);
        ASSERT_NE(window, 0u);
        const QString first = player.waitForLine(QStringLiteral("first-frame"), LineLimitMs);
        ASSERT_FALSE(first.isEmpty());
        // Pictures are 40 ms apart, so with half a millisecond of tolerance the picture before or
        // after the right one already fails.
        EXPECT_NEAR(traceValue(first, QStringLiteral("seconds")), frameAt(start), 0.0005);
        quit(player, x_, window);
    }
}

TEST_F(VuplayWindow, PictureIsTheFrameScaledIntoTheWindowWithBlackBars) {
    PlayerProcess player;
    // A 16:9 clip in the default 320x240 window, so the picture cannot fill the height.
    const XWindowId window = launch(player, clip("wide.flv"), 2);
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());
    // Pausing first holds the picture still, so that the second in the pause line and the pixels
    // grabbed later belong to the same picture.
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    const QString paused = player.waitForLine(QStringLiteral("pause"), LineLimitMs);
    ASSERT_FALSE(paused.isEmpty());
    const double seconds = traceValue(paused, QStringLiteral("seconds"));
    pause(200);
    const XPixels shown = grabRaised(window);
    // The loops below read 320 by 240 pixels, so the grab must have exactly that size.
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 240);

    // The same picture from the ffmpeg command, scaled to the 320x180 that 16:9 takes.
    const QByteArray expected = ffmpegPicture(clip("wide.flv"), seconds, 320, 180);
    // Three bytes for each pixel, 172800 in all. A failed or partial decode stops here, before the
    // buffer is indexed.
    ASSERT_EQ(expected.size(), 320 * 180 * 3);

    int barPixelsNotBlack = 0;
    double difference = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t rgb = shown.at(x, y);
            // The picture takes 180 of 240 rows. The remaining 60 are split evenly, so it covers
            // rows 30 to 209.
            if (y < 30 || y >= 210) {
                barPixelsNotBlack += isBlack(rgb) ? 0 : 1;
                continue;
            }
            // Row 30 of the window is row 0 of the expected picture, so pixel (5, 31) is found at
            // byte (1 * 320 + 5) * 3 = 975.
            const char* want = expected.constData() + ((y - 30) * 320 + x) * 3;
            for (int c = 0; c < 3; ++c) {
                // The shifts 16, 8 and 0 take red, green and blue in turn, the order of the bytes
                // in rgb24.
                const int got = static_cast<int>((rgb >> (16 - 8 * c)) & 0xff);
                // char may be signed: without the cast through unsigned char, a byte of 200 would
                // be read as -56.
                difference += std::abs(got - static_cast<int>(static_cast<unsigned char>(want[c])));
            }
        }
    }
    EXPECT_EQ(barPixelsNotBlack, 0) << "the bars above and below the picture are not black";
    // Scaled alike, the same picture differs by about 1 per channel; a picture a few tenths
    // of a second away by 4 or more. The exact frame is checked by the start tests.
    const double meanDifference = difference / (320.0 * 180 * 3);
    EXPECT_LT(meanDifference, 3.0) << "the window does not show the picture at " << seconds;
    quit(player, x_, window);
}

TEST_F(VuplayWindow, KeepsShowingTheLastPictureAtTheEndUntilToldToQuit) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("short.flv"));
    ASSERT_NE(window, 0u);
    // Allows more than LineLimitMs, because the whole clip has to play before this line can come.
    ASSERT_FALSE(player.waitForLine(QStringLiteral("end"), 10000).isEmpty());
    // Gives a player that closes itself at the end the time to do so before it is looked for.
    pause(700);
    EXPECT_TRUE(player.running());
    EXPECT_TRUE(x_.exists(window));
    const XPixels shown = grabRaised(window);
    ASSERT_FALSE(shown.pixels.empty());
    // A window that was cleared at the end would be entirely black; the last picture is not.
    EXPECT_FALSE(std::all_of(shown.pixels.begin(), shown.pixels.end(), isBlack));
    quit(player, x_, window);
}

TEST_F(VuplayWindow, KeepsWorkingInsideAnotherProgramsWindowAndAfterItGoes) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("main.flv"));
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());

    // As the application embeds it: into a panel, frame and title bar outside the panel.
    const XWindowId panel = x_.createWindow(40, 40, 263, 196);
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(x_.reparent(window, panel, -5, -33));
    // The window spans -5 to 267 across and -33 to 199 down, so it covers the 263x196 panel
    // completely while its left and top edges are cut off.
    ASSERT_TRUE(x_.moveResize(window, -5, -33, 272, 232));
    EXPECT_EQ(x_.parentOf(window), panel);
    EXPECT_EQ(x_.size(window).width, 272);
    player.linesStartingWith(QString()); // skip what came before
    ASSERT_FALSE(player.waitForLine(QStringLiteral("frame "), LineLimitMs).isEmpty())
        << "no pictures once embedded";

    focusElsewhere();
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    EXPECT_FALSE(player.waitForLine(QStringLiteral("pause"), LineLimitMs).isEmpty());
    ASSERT_TRUE(x_.sendKey(window, 'p'));
    EXPECT_FALSE(player.waitForLine(QStringLiteral("play"), LineLimitMs).isEmpty());
    // Grabs the panel instead of the player's window, to see what a user sees in the panel, where
    // only the part of the child inside it shows.
    const XPixels inPanel = grabRaised(panel);
    ASSERT_FALSE(inPanel.pixels.empty());
    EXPECT_FALSE(std::all_of(inPanel.pixels.begin(), inPanel.pixels.end(), isBlack));

    // The panel goes away after handing the window back to the desktop.
    ASSERT_TRUE(x_.reparent(window, 0, 0, 0));
    ASSERT_TRUE(x_.destroyWindow(panel));
    // Time for the player to notice the change and, if it handled it badly, to end before
    // running() is asked.
    pause(300);
    ASSERT_TRUE(player.running()) << player.errorOutput().toStdString();
    EXPECT_FALSE(player.waitForLine(QStringLiteral("frame "), LineLimitMs).isEmpty());
    quit(player, x_, window);
}

// The counterpart of the test before: the window is still inside the panel when the panel is
// destroyed, so the server takes it away from the running player. quit() is not called, as there
// is no window left to receive the key.
TEST_F(VuplayWindow, WindowDestroyedWithItsNewParentEndsThePlayerCleanly) {
    PlayerProcess player;
    const XWindowId window = launch(player, clip("main.flv"));
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());
    const XWindowId panel = x_.createWindow(40, 40, 263, 196);
    ASSERT_TRUE(x_.reparent(window, panel, -5, -33));
    ASSERT_TRUE(x_.destroyWindow(panel));
    ASSERT_TRUE(player.waitForExit(ExitLimitMs))
        << "the player outlived its window: " << player.errorOutput().toStdString();
    // Tells an orderly exit with code 1 from a crash, which is the likely result when a program
    // goes on using a window that no longer exists.
    EXPECT_TRUE(player.exitedNormally()) << "the player crashed";
    EXPECT_EQ(player.exitCode(), 1);
    EXPECT_TRUE(player.errorOutput().contains(QStringLiteral("destroyed")))
        << player.errorOutput().toStdString();
}

TEST_F(VuplayWindow, PicturePlaysInRealTimeWithAndWithoutSound) {
    // One run for each way of keeping time. A null audioLine means that the trace is not searched
    // for a line about sound.
    const struct Case {
        const char* source;
        const char* driver;
        const char* audioLine;
    } cases[] = {
        {"silent.flv", "dummy", nullptr},          // no sound stream: the system clock
        {"main.flv", "dummy", "audio none"},       // no sound device: the system clock
        {"main.flv", "disk", "audio driver=disk"}, // sound plays: its clock leads
        {"late.flv", "disk", "audio driver=disk"}, // silence until the sound starts at 3 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.driver);
        PlayerProcess player;
        const XWindowId window =
            launch(player, clip(c.source), 2, 320, 240, environment(QString::fromLatin1(c.driver)));
        ASSERT_NE(window, 0u);
        const QString first = player.waitForLine(QStringLiteral("first-frame"), LineLimitMs);
        ASSERT_FALSE(first.isEmpty());
        if (c.audioLine != nullptr) {
            EXPECT_FALSE(
                player.waitForLine(QString::fromLatin1(c.audioLine), LineLimitMs).isEmpty());
        }
        // Two seconds of play from second 2 take late.flv past second 3, so the change from
        // silence to sound falls within the measured time.
        pause(2000);
        const QStringList frames = player.linesStartingWith(QStringLiteral("frame "));
        ASSERT_FALSE(frames.isEmpty());
        // A first picture at 2.0 and a latest at 4.04 give 2.04, within the allowed half second of
        // the time waited. That margin also absorbs the wait for the audio line and a slow start.
        const double advanced = traceValue(frames.last(), QStringLiteral("seconds")) -
                                traceValue(first, QStringLiteral("seconds"));
        EXPECT_NEAR(advanced, 2.0, 0.5) << "the picture does not keep time";
        quit(player, x_, window);
    }
}

TEST_F(VuplayWindow, SourceWithoutVideoPlaysItsSoundInABlackWindow) {
    // Other tests also use the disk driver and the same file, so an old recording could otherwise
    // pass for the sound of this run.
    QFile::remove(dir_->filePath(QStringLiteral("sound.raw")));
    PlayerProcess player;
    const XWindowId window =
        launch(player, clip("sound.flv"), 1, 320, 240, environment(QStringLiteral("disk")));
    ASSERT_NE(window, 0u);
    // There is no picture to wait for in this source, so the line about the audio driver shows
    // that playback is set up.
    EXPECT_FALSE(player.waitForLine(QStringLiteral("audio driver=disk"), LineLimitMs).isEmpty());
    pause(1500);
    const XPixels shown = grabRaised(window);
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_TRUE(std::all_of(shown.pixels.begin(), shown.pixels.end(), isBlack));
    // The player must have ended before the file is read, so that all it recorded has been written
    // out.
    quit(player, x_, window);

    QFile sound(dir_->filePath(QStringLiteral("sound.raw")));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    const QByteArray samples = sound.readAll();
    // 44100 samples of 2 bytes in 2 channels are 176400 bytes a second, and half of that is 88200.
    // About 1.5 seconds were played.
    EXPECT_GT(samples.size(), 44100 * 2 * 2 / 2) << "less than half a second of sound";
    int loudest = 0;
    // Two bytes make one sample, and the bound i + 1 skips an odd byte at the end. Channels need
    // no telling apart to find the loudest sample.
    for (int i = 0; i + 1 < samples.size(); i += 2) {
        // The low byte comes first: 0x18 followed by 0xfc gives 0xfc18, which as a signed 16-bit
        // value is -1000.
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                      static_cast<unsigned char>(samples[i + 1]) << 8);
        // Widened to int first, because the magnitude of -32768 does not fit into 16 bits.
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(loudest, 1000) << "the sound is silence";
}

// Starts the player directly, since launch() would wait for a window and count its absence as a
// failure.
TEST_F(VuplayWindow, BadSourceFailsWithoutAWindow) {
    const QString missing = dir_->filePath(QStringLiteral("missing.flv"));
    PlayerProcess player;
    ASSERT_TRUE(
        player.start(player_,
                     {QString::fromLatin1(LaunchToken), QStringLiteral("-ss"), QStringLiteral("0"),
                      QStringLiteral("-x"), QStringLiteral("320"), QStringLiteral("-y"),
                      QStringLiteral("240"), missing, QStringLiteral("--trace")},
                     environment()));
    ASSERT_TRUE(player.waitForExit(ExitLimitMs));
    EXPECT_EQ(player.exitCode(), 1);
    EXPECT_TRUE(player.errorOutput().contains(QStringLiteral("No such file")));
    // The trace is searched as well, because a window that was opened and closed again before the
    // exit leaves nothing on the server to find.
    EXPECT_TRUE(player.linesStartingWith(QStringLiteral("window")).isEmpty());
    EXPECT_TRUE(x_.findTopLevel(WindowTitle, player.pid()).empty());
}

TEST_F(VuplayWindow, MemoryStaysFlatWhatEverTheLengthOfTheSource) {
    // Read-ahead and decoded pictures are bounded, so a long source takes no more memory
    // than a short one.
    long resident[2] = {};
    // Both clips have the same picture size, so a decoded picture costs the same in each and the
    // length, 6 against 30 seconds, is what matters.
    const char* sources[2] = {"wide.flv", "long.flv"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sources[i]);
        PlayerProcess player;
        const XWindowId window = launch(player, clip(sources[i]));
        ASSERT_NE(window, 0u);
        ASSERT_FALSE(player.waitForLine(QStringLiteral("first-frame"), LineLimitMs).isEmpty());
        // Gives read-ahead and decoding time to fill their buffers, so that the measurement shows
        // the level reached during play.
        pause(1500);
        // Has to be read while the player still runs, as its /proc entry goes away with it.
        resident[i] = residentKb(player.pid());
        ASSERT_GT(resident[i], 0);
        quit(player, x_, window);
    }
    // The values are in kB, so the limit is 40 MB. Holding all 750 decoded pictures of the long
    // clip, 640 * 360 * 1.5 bytes each, would take about 259 MB.
    EXPECT_LT(resident[1] - resident[0], 40 * 1024)
        << "short source: " << resident[0] << " kB, long source: " << resident[1] << " kB";
}

TEST_F(VuplayWindow, CountsItsSecondsFromTheFirstSoundAndShowsNoPictureWithoutItsKeyFrame) {
    // A piece cut out of a recording: its first pictures need the key frame of second 0, which
    // is gone; its first key frame comes at second 2 of the recording, its sound from second 1.
    const QString piece = clip("piece.flv");
    ASSERT_TRUE(fixtures::cutFlv(clip("main.flv"), piece, 1000));
    // The first output line is the first sound packet; its time stamp is where the player's second
    // 0 lies in the piece.
    const double sound =
        fixtures::probe(piece, QStringLiteral("packet=pts_time"), QStringLiteral("a"))
            .section(QLatin1Char('\n'), 0, 0)
            .section(QLatin1Char('='), 1)
            .toDouble();
    // The tolerance covers the sound packets' own spacing: an MP3 frame of 1152 samples at 44100
    // Hz lasts about 26 ms, so the cut seldom meets a packet exactly.
    ASSERT_NEAR(sound, 1.0, 0.05);
    double key = -1;
    const QStringList packets =
        fixtures::probe(piece, QStringLiteral("packet=pts_time,flags"), QStringLiteral("v"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each packet gives two lines, its time and then its flags, hence the step of 2. The search
    // ends at the first packet marked K.
    for (qsizetype i = 0; i + 1 < packets.size() && key < 0; i += 2) {
        if (packets[i + 1].contains(QLatin1Char('K'))) {
            key = packets[i].section(QLatin1Char('='), 1).toDouble();
        }
    }
    // Also fails when no key frame was found, since key is then still -1. The value must lie
    // clearly after the first sound, or there would be no stretch without a decodable picture to
    // test.
    ASSERT_GT(key, 1.5);

    // Start 0 is about second 1 of the recording, before the key frame near second 2. Start 1.5 is
    // about second 2.5, where the right picture can be decoded.
    for (double start : {0.0, 1.5}) {
        SCOPED_TRACE(start);
        PlayerProcess player;
        const XWindowId window = launch(player, piece, start);
        ASSERT_NE(window, 0u);
        const QString first = player.waitForLine(QStringLiteral("first-frame"), LineLimitMs);
        ASSERT_FALSE(first.isEmpty());
        // Allows one picture length of 40 ms plus half a millisecond, because the start need not
        // fall on a picture's own time stamp.
        EXPECT_NEAR(traceValue(first, QStringLiteral("seconds")), start, 0.0405);
        ASSERT_TRUE(x_.sendKey(window, 'p'));
        const QString paused = player.waitForLine(QStringLiteral("pause"), LineLimitMs);
        ASSERT_FALSE(paused.isEmpty());
        pause(200);
        const XPixels shown = grabRaised(window);
        ASSERT_EQ(shown.width, 320);
        ASSERT_EQ(shown.height, 240);
        // Second s of the piece is second sound + s of the recording; before the key frame
        // the key frame's picture stands in.
        const QByteArray expected = ffmpegPicture(
            clip("main.flv"), std::max(key, sound + traceValue(paused, QStringLiteral("seconds"))),
            320, 240);
        ASSERT_EQ(expected.size(), 320 * 240 * 3);
        double difference = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::uint32_t rgb = shown.at(x, y);
                const char* want = expected.constData() + (y * 320 + x) * 3;
                for (int c = 0; c < 3; ++c) {
                    const int got = static_cast<int>((rgb >> (16 - 8 * c)) & 0xff);
                    difference +=
                        std::abs(got - static_cast<int>(static_cast<unsigned char>(want[c])));
                }
            }
        }
        // Clip and window have the same 4:3 shape, so the mean is taken over the whole window,
        // without bars.
        EXPECT_LT(difference / (320.0 * 240 * 3), 3.0) << "not the picture of that second";
        quit(player, x_, window);
    }
}

TEST_F(VuplayWindow, AStartPastTheTrueEndShowsTheLastPictureWhateverTheHeaderClaims) {
    const QString claimed = clip("claims-more.flv");
    // QFile::copy() does not overwrite an existing file, so a leftover would make the copy fail.
    QFile::remove(claimed);
    ASSERT_TRUE(QFile::copy(clip("short.flv"), claimed));
    // Changes the copy only; short.flv itself stays as the other tests expect it.
    ASSERT_TRUE(fixtures::setFlvHeaderDuration(claimed, 99999.0));
    const QStringList stamps =
        fixtures::probe(claimed, QStringLiteral("packet=pts_time"), QStringLiteral("v"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(stamps.isEmpty());
    const double last = stamps.last().section(QLatin1Char('='), 1).toDouble();

    PlayerProcess player;
    // Second 600 is inside the claimed 99999 seconds but far past the real 1.5, so a player that
    // trusts the header would look for a picture that does not exist.
    const XWindowId window = launch(player, claimed, 600);
    ASSERT_NE(window, 0u);
    const QString first = player.waitForLine(QStringLiteral("first-frame"), LineLimitMs);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NEAR(traceValue(first, QStringLiteral("seconds")), last, 0.0005);
    EXPECT_FALSE(player.waitForLine(QStringLiteral("end"), LineLimitMs).isEmpty());
    quit(player, x_, window);
}

namespace {

// Gone, or a zombie left for whoever reaps orphans.
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself contain spaces or a closing parenthesis, so the last one
    // is searched for. In "1234 (vuplay-window-t) Z 1" the state letter stands two characters
    // after it.
    const qsizetype close = text.lastIndexOf(')');
    // Without a parenthesis nothing useful was read, as when the process vanished after the file
    // was opened; that counts as gone.
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST_F(VuplayWindow, EndsWhenTheProgramThatStartedItDies) {
    // A shell stands for the application: it starts the player, says its id, and is killed.
    QProcess parent;
    parent.setProcessEnvironment(environment());
    // The shell receives the player's path as $0 and the remaining arguments as "$@". It starts
    // the player in the background, prints its id from $! and then waits, so it stays alive as the
    // parent until it is killed.
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & echo $!; wait"), player_,
                  QString::fromLatin1(LaunchToken), clip("main.flv")});
    ASSERT_TRUE(parent.waitForReadyRead(WindowLimitMs));
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    const XWindowId window = x_.waitForTopLevel(WindowTitle, pid, WindowLimitMs);
    // Not an ASSERT: the test has to go on to kill the shell and, if needed, the player.
    EXPECT_NE(window, 0u);
    // QProcess::kill() sends SIGKILL, which the shell cannot catch, so it has no chance to pass
    // anything on. The player must notice the death by itself.
    parent.kill();
    ASSERT_TRUE(parent.waitForFinished(ExitLimitMs));
    // Looks every 50 ms, at most 5000 / 50 = 100 times, and stops as soon as the player is gone.
    for (int look = 0; look < ExitLimitMs / 50 && !processGone(pid); ++look) {
        pause(50);
    }
    const bool gone = processGone(pid);
    if (!gone) {
        ::kill(static_cast<pid_t>(pid), SIGKILL); // the player this test started
    }
    EXPECT_TRUE(gone) << "the player outlived its parent";
}
