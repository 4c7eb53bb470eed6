// The preview and the trim dialog with the real player on the X server of the test command:
// the started player's window shows inside the panel, obeys Pause and Stop, restarts at a
// seek; snapshots and a trimmed conversion come out of the real transcoder.
#include "app/mainfrm.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "main_window_fixture.h"
#include "media_fixtures.h"
#include "preview/preview_controller.h"
#include "preview/trim_dialog.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "x11_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "launch_token.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

struct Child {
    int pid = 0;
    bool zombie = false;
    QStringList arguments;
};

// Children of this test process running `program` of ExeDir, zombies included.
std::vector<Child> childrenOf(const QString& program) {
    std::vector<Child> children;
    const QString tool =
        QFileInfo(fixtures::exeDir() + QLatin1Char('/') + program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!isPid || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[1].toInt() != getpid()) {
            continue;
        }
        const bool zombie = rest[0] == "Z";
        // A zombie has no executable left to name; its command name still tells.
        const bool named =
            zombie ? line.contains("(" + program.toUtf8().left(15) + ")")
                   : QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == tool;
        if (!named) {
            continue;
        }
        Child child{pid, zombie, {}};
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly)) {
            for (const QByteArray& part : cmdline.readAll().split('\0')) {
                child.arguments << QString::fromUtf8(part);
            }
        }
        children.push_back(child);
    }
    return children;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// With MOVARO_SHOT_DIR set, a picture of the whole screen as it is now, named `what`, for a
// person to look at (the window manager tests set it).
void shoot(const char* what) {
    const QString folder = qEnvironmentVariable("MOVARO_SHOT_DIR");
    if (!folder.isEmpty()) {
        QProcess::execute(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"),
             folder + QLatin1Char('/') + QString::fromLatin1(what) + QStringLiteral(".png")});
    }
}

class PreviewDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(x.isOpen());
        clip = temp.filePath(QStringLiteral("clip.flv"));
        fixtures::ClipShape shape;
        shape.seconds = 6.0;
        ASSERT_TRUE(fixtures::makeClip(clip, shape));
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.exeDir = fixtures::exeDir();
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.home);
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        outFolder = temp.filePath(QStringLiteral("out"));
        QDir().mkpath(outFolder);
        window->findChild<QLineEdit*>(QStringLiteral("pathdir"))->setText(outFolder);
        testwindow::addAndWait(*window, {clip});
        ASSERT_EQ(window->jobs().rowCount(), 1);
    }

    void TearDown() override {
        if (window) {
            window->clearBtnClick();
            window.reset();
        }
        for (auto& other : others) {
            other->terminate();
            other->waitForFinished(5000);
        }
        EXPECT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Vuplay")).empty(); }));
    }

    template <typename T>
    T* control(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    PreviewController& preview() { return window->preview(); }

    // Plays and waits until the player's window shows inside the panel.
    // On a machine so busy that the player needs longer than the search's two seconds, Play
    // is pressed again, as a user would.
    void playAndWait() {
        for (int attempt = 0; attempt < 3 && preview().playerWindow() == 0; ++attempt) {
            preview().previewBtnClick();
            waitFor(
                [this] { return preview().playerWindow() != 0 || !preview().searchingWindow(); });
        }
        ASSERT_NE(preview().playerWindow(), 0U);
    }

    // Pixels of the embedded player, once it has drawn a picture that is not all black.
    fixtures::XPixels picture() {
        fixtures::XPixels pixels;
        waitFor([&] {
            pixels = x.grab(preview().playerWindow());
            for (std::uint32_t p : pixels.pixels) {
                if (p != 0) {
                    return true;
                }
            }
            return false;
        });
        return pixels;
    }

    // Another program's window titled like the player's.
    void startOtherPlayer() {
        auto other = std::make_unique<QProcess>();
        other->setProgram(fixtures::exeDir() + QStringLiteral("/Vuplay"));
        other->setArguments({QString::fromLatin1(LaunchToken), clip});
        other->start();
        ASSERT_TRUE(other->waitForStarted());
        otherWindow = x.waitForTopLevel("Preview", other->processId(), 5000);
        ASSERT_NE(otherWindow, 0U);
        others.push_back(std::move(other));
    }

    QTemporaryDir temp;
    fixtures::XConnection x;
    QString clip;
    QString outFolder;
    FakePrompter prompter;
    testwindow::FakeKiller killer;
    testwindow::FakeOpener opener;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
    std::vector<std::unique_ptr<QProcess>> others;
    fixtures::XWindowId otherWindow = 0;
};

} // namespace

TEST_F(PreviewDisplay, PlayEmbedsTheStartedPlayerClippedToThePanelNotAnotherPreviewWindow) {
    startOtherPlayer();
    playAndWait();
    const auto player = preview().playerWindow();
    EXPECT_NE(player, otherWindow);
    auto* panel = control<QFrame>("playpanel");
    // The window's requests reach the server when Qt next flushes its connection.
    EXPECT_TRUE(waitFor([&] { return x.isInside(player, panel->winId()); }));
    EXPECT_FALSE(x.isInside(otherWindow, panel->winId()));
    // No frame to hide: the picture fills the panel's inside and nothing more.
    fixtures::XSize size;
    waitFor([&] {
        size = x.size(player);
        return size.width == panel->contentsRect().width();
    });
    EXPECT_EQ(size.width, panel->contentsRect().width());
    EXPECT_EQ(size.height, panel->contentsRect().height());
    picture();
    shoot("preview");
    EXPECT_FALSE(control<QToolButton>("pauseBtn")->isHidden());
    EXPECT_TRUE(control<QToolButton>("stopBtn")->isEnabled());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PreviewDisplay, PauseHoldsThePictureAndPlayGoesOn) {
    playAndWait();
    picture();
    preview().pauseBtnClick();
    QTest::qWait(300); // the pause key arrives and the picture on screen settles
    const fixtures::XPixels paused = x.grab(preview().playerWindow());
    QTest::qWait(600);
    EXPECT_EQ(x.grab(preview().playerWindow()).pixels, paused.pixels);

    preview().previewBtnClick();
    EXPECT_TRUE(
        waitFor([&] { return x.grab(preview().playerWindow()).pixels != paused.pixels; }, 3000));
    EXPECT_EQ(childrenOf(QStringLiteral("Vuplay")).size(), 1U);
}

TEST_F(PreviewDisplay, StopEndsThePlayerAndLeavesNoZombie) {
    playAndWait();
    const auto player = preview().playerWindow();
    preview().stopBtnClick();
    EXPECT_EQ(preview().playerWindow(), 0U);
    EXPECT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Vuplay")).empty(); }));
    EXPECT_FALSE(x.exists(player));
    // The window's holder went with the player: nothing covers the panel.
    EXPECT_TRUE(waitFor(
        [this] { return control<QFrame>("playpanel")->findChildren<QWidget*>().isEmpty(); }));
}

TEST_F(PreviewDisplay, APlayerKilledWhileEmbeddedLeavesThePreviewUsable) {
    playAndWait();
    const auto children = childrenOf(QStringLiteral("Vuplay"));
    ASSERT_EQ(children.size(), 1U);
    ::kill(children[0].pid, SIGKILL); // a child of this test, started by the window under test
    EXPECT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Vuplay")).empty(); }));
    EXPECT_TRUE(waitFor(
        [this] { return control<QFrame>("playpanel")->findChildren<QWidget*>().isEmpty(); }));
    preview().stopBtnClick();
    playAndWait();
    EXPECT_EQ(childrenOf(QStringLiteral("Vuplay")).size(), 1U);
}

TEST_F(PreviewDisplay, SeekReleaseRestartsThePlayerAtTheChosenSecond) {
    playAndWait();
    const int oldPid = childrenOf(QStringLiteral("Vuplay")).at(0).pid;
    auto* bar = control<QSlider>("TrackBar1");
    bar->setValue(3);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    EXPECT_EQ(preview().PreviewPosition, bar->value());
    const QString second = QString::number(bar->value());
    ASSERT_TRUE(waitFor([this] { return preview().playerWindow() != 0; }));
    ASSERT_TRUE(waitFor([&] {
        const auto children = childrenOf(QStringLiteral("Vuplay"));
        return children.size() == 1 && children[0].pid != oldPid;
    }));
    const QStringList arguments = childrenOf(QStringLiteral("Vuplay")).at(0).arguments;
    const auto ss = arguments.indexOf(QStringLiteral("-ss"));
    ASSERT_GE(ss, 0);
    EXPECT_EQ(arguments.value(ss + 1), second);
}

TEST_F(PreviewDisplay, SeekReleaseWithNoRowSelectedStillEndsTheOldPlayer) {
    playAndWait();
    window->selection().clearSelection();
    window->jobs().appendRow({QStringLiteral("b.flv"), QStringLiteral("1 MB"),
                              QStringLiteral("00:00:05"), QStringLiteral("b.mp4"),
                              JobStatus::Ready},
                             std::make_unique<TStartRecord>(window->jobs().record(0)));
    auto* bar = control<QSlider>("TrackBar1");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, bar->height() / 2));
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("First select a file in the filelist!")});
    EXPECT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Vuplay")).empty(); }));
}

TEST_F(PreviewDisplay, SnapshotWritesTheBitmapBesideTheJobsOutput) {
    window->listviewMouseDown(Qt::LeftButton, QPoint(5, 5)); // the row press knows the folder
    ASSERT_EQ(preview().SnapshotFolder, outFolder + QLatin1Char('/'));
    auto* bar = control<QSlider>("TrackBar1");
    bar->setValue(2);
    playAndWait();
    control<QToolButton>("snapshotBtn")->click();
    const QString bitmap = outFolder + QStringLiteral("/clip.flv-2.bmp");
    ASSERT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Quodec")).empty(); }, 20000));
    const QImage image(bitmap);
    EXPECT_EQ(image.size(), QSize(320, 240));

    // A second press within the same second names the same file: it is kept whole.
    const QByteArray first = [&] {
        QFile f(bitmap);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    preview().PositionTimer.stop();
    control<QToolButton>("snapshotBtn")->click();
    ASSERT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Quodec")).empty(); }, 20000));
    QFile again(bitmap);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);
}

TEST_F(PreviewDisplay, TrimPlaysInItsOwnPanelAndTheTrimmedJobConvertsTheRange) {
    window->listviewMouseDown(Qt::LeftButton, QPoint(5, 5));
    playAndWait();
    bool checked = false;
    QTimer::singleShot(0, window.get(), [&] {
        TtrimFrm* trim = window->trimFrm();
        ASSERT_NE(trim, nullptr);
        // The main preview stopped before the dialog opened.
        EXPECT_EQ(preview().playerWindow(), 0U);
        EXPECT_FALSE(control<QToolButton>("stopBtn")->isEnabled());
        trim->playBtnClick();
        ASSERT_TRUE(waitFor([trim] { return trim->playerWindow() != 0; }));
        auto* panel = trim->findChild<QFrame*>(QStringLiteral("playpanel"));
        EXPECT_TRUE(waitFor([&] { return x.isInside(trim->playerWindow(), panel->winId()); }));
        EXPECT_EQ(childrenOf(QStringLiteral("Vuplay")).size(), 1U);
        QTest::qWait(500); // a picture drawn
        shoot("trim");
        // The focus that the player's window may take is no leaving of the dialog.
        QTest::qWait(1500);
        EXPECT_NE(trim->playerWindow(), 0U);
        auto* bar = trim->findChild<QSlider*>(QStringLiteral("TrackBar1"));
        trim->pauseBtnClick();
        bar->setValue(1);
        trim->startBtnClick();
        bar->setValue(4);
        trim->endBtnClick();
        checked = true;
        trim->BitBtn3Click();
    });
    control<QToolButton>("trimBtn")->click();
    ASSERT_TRUE(checked);
    EXPECT_EQ(window->jobs().record(0).StartTime, QStringLiteral("00:00:01"));
    EXPECT_EQ(window->jobs().record(0).Duration, QStringLiteral("00:00:03"));
    EXPECT_TRUE(waitFor([] { return childrenOf(QStringLiteral("Vuplay")).empty(); }));

    // Start returns at once; the run says when it is over.
    bool ended = false;
    QObject::connect(window.get(), &TForm1::runEnded, [&ended] { ended = true; });
    window->startButtonClick();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    const QString output = window->jobs().record(0).OutputPath;
    ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
    const QString frames =
        fixtures::probe(output, QStringLiteral("stream=nb_frames"), QStringLiteral("v:0"));
    const int count = frames.section(QLatin1Char('='), 1).trimmed().toInt();
    EXPECT_NEAR(count, 3 * 25, 1) << frames.toStdString();
}
