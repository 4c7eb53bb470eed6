// The preview area of the main window on the offscreen platform, with the player's start and
// its window injected: the state table of Play, Pause, Stop, the tick and the seek bar, and
// the snapshot buttons.
#include "app/mainfrm.h"
#include "dest/folder_opener.h"
#include "fake_prompter.h"
#include "jobs/job_list_view.h"
#include "preview/preview_controller.h"
#include "preview/trim_dialog.h"
#include "preview_window_fixture.h"
#include "proc/process_killer.h"
#include "records/job_list_model.h"
#include "records/time_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "qt_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

// A player exists in Playing and in Paused; the two differ in whether the position timer runs.
enum class State { Idle, Playing, Paused };

class Preview : public testwindow::PreviewWindow {
protected:
    QToolButton* button(const char* name) { return control<QToolButton>(name); }
    QSlider* bar() { return control<QSlider>("TrackBar1"); }
    PreviewController& preview() { return window->preview(); }
    // The path ends in a slash because the tests put file names straight behind it.
    QString videos() const { return temp.filePath(QStringLiteral("videos/")); }

    // The job gets the same text as the list's length column and as its Duration, so the given
    // duration decides how long the preview runs. The row is not selected, and no row press is
    // made.
    int addRow(const QString& name, const QString& duration, const QString& outputFolder = {}) {
        auto record = std::make_unique<TStartRecord>();
        // The sources exist: Play refuses one that is gone.
        QDir().mkpath(videos());
        testfiles::writeAll(videos() + name, "flv");
        record->SourcePath = videos() + name;
        record->SourceDuration = duration;
        record->StartTime = QStringLiteral("00:00:00");
        record->Duration = duration;
        record->VBR = QStringLiteral("1500 kbps");
        record->ABR = QStringLiteral("128 kbps");
        record->OutputPath =
            (outputFolder.isEmpty() ? temp.path() : outputFolder) + QStringLiteral("/out.mp4");
        const int row = window->jobs().appendRow(
            {name, QStringLiteral("5 MB"), duration, QStringLiteral("out.mp4"), JobStatus::Ready},
            std::move(record));
        // The row goes straight into the model, so the list and the two buttons are set by hand
        // here. The list has to be shown for pressRow to find the row by its position.
        control<JobListView>("listview")->show();
        button("trimBtn")->setEnabled(true);
        button("previewBtn")->setEnabled(true);
        return row;
    }

    // This replaces the selection, so exactly one row is selected afterwards. It does not load the
    // job into the preview; pressRow does that.
    void select(int row) {
        window->selection().select(window->jobs().index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The window's handler is called directly with a point inside the row. The assertion makes
    // sure that the point leads back to the same row, because the handler is given only the point.
    void pressRow(int row) {
        auto* list = control<JobListView>("listview");
        select(row);
        const QPoint at = list->visualRect(window->jobs().index(row, 0)).center();
        ASSERT_EQ(list->rowAt(at), row);
        window->listviewMouseDown(Qt::LeftButton, at);
    }

    // The path starts from Idle and goes through the same buttons a user presses, so Paused is
    // reached by way of Playing. The player's window must be there right after Play; if not, the
    // helper returns before it presses Pause.
    void bringTo(State state) {
        if (state == State::Idle) {
            return;
        }
        preview().previewBtnClick();
        ASSERT_NE(preview().playerWindow(), 0U);
        if (state == State::Paused) {
            preview().pauseBtnClick();
        }
    }

    // The rules that tie the controls to the state: Play and Pause take each other's place, Stop
    // is enabled while there is a player, the timer runs only while playing, and a player window
    // is known in Playing and Paused. Idle here means that a job could be played; after the list
    // was emptied Play is disabled, so such a test checks its values one by one.
    void expectState(State state) {
        const bool playing = state == State::Playing;
        EXPECT_EQ(button("previewBtn")->isHidden(), playing);
        EXPECT_EQ(button("previewBtn")->isEnabled(), !playing);
        EXPECT_EQ(button("pauseBtn")->isHidden(), !playing);
        EXPECT_EQ(button("pauseBtn")->isEnabled(), playing);
        EXPECT_EQ(button("stopBtn")->isEnabled(), state != State::Idle);
        EXPECT_EQ(preview().PositionTimer.isActive(), playing);
        EXPECT_EQ(preview().playerWindow() != 0, state != State::Idle);
    }

    // The second comes from the bar's value, so that is set before the release. The point of the
    // release does not choose it: releasing at x 10 still gives 42 in the seek test.
    void releaseBarAt(int second) {
        bar()->setValue(second);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(10, 10));
    }
};

} // namespace

TEST_F(Preview, PlayTakesTheOnlyRowAndEmbedsItsPlayerInThePanel) {
    addRow(QStringLiteral("abcdefghijklmnopqrstuvw.flv"), QStringLiteral("00:01:00"));
    preview().previewBtnClick();
    EXPECT_TRUE(prompter.shown.empty());
    // The one row was not selected before; Play selected it.
    EXPECT_EQ(window->selection().selectedRows().size(), 1);
    EXPECT_EQ(launcher.texts(),
              QStringList{QStringLiteral("Vuplay MVX  -ss  0 -x 320 -y 240  \"") + videos() +
                          QStringLiteral("abcdefghijklmnopqrstuvw.flv\"")});
    // Players are also ended by program name, once for this start.
    EXPECT_EQ(killer.killed, QStringList{QStringLiteral("Vuplay")});
    expectState(State::Playing);
    auto* panel = control<QFrame>("playpanel");
    // The player's window is placed in the panel's contents rectangle, so the frame's border stays
    // uncovered.
    EXPECT_EQ(windows.places, QList<QRect>{panel->contentsRect()});
    EXPECT_EQ(control<QLabel>("videoNamelabel")->text(), QStringLiteral("abcd...tuvw.flv"));
    EXPECT_EQ(control<QLabel>("videoNamelabel")->toolTip(),
              videos() + QStringLiteral("abcdefghijklmnopqrstuvw.flv"));
    EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:00 / 00:01:00"));
    // The bar counts in seconds: one minute gives 60.
    EXPECT_EQ(bar()->maximum(), 60);
    EXPECT_TRUE(bar()->isEnabled());
}

// The cases stop at different points: the first two before anything is launched, the third at the
// launch itself. Whatever the reason, there is one message and the preview is idle.
TEST_F(Preview, PlayRefusals) {
    const struct {
        const char* what;
        QStringList durations;
        QString failure;
        const char* kind;
        const char* text;
    } cases[] = {
        {"two rows, none selected",
         {QStringLiteral("00:00:10"), QStringLiteral("00:00:10")},
         {},
         "message",
         "First select a file in the filelist!"},
        {"a length that is not a time",
         {QStringLiteral("--:--:--")},
         {},
         "error",
         "'--:--:--' is not a valid integer value"},
        {"the player cannot start",
         {QStringLiteral("00:00:10")},
         QStringLiteral("No such file"),
         "message",
         "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list and the fakes gather entries, so they are emptied before each case; otherwise
        // rows and messages of the last case would count in this one.
        window->clearBtnClick();
        prompter.shown.clear();
        launcher.commands.clear();
        launcher.failure = c.failure;
        for (const QString& d : c.durations) {
            addRow(QStringLiteral("a.flv"), d);
        }
        preview().previewBtnClick();
        EXPECT_EQ(prompter.texts(QString::fromLatin1(c.kind)),
                  QStringList{QString::fromLatin1(c.text)});
        // The launcher records a start that fails as well, so the third case has one command and
        // the others have none.
        EXPECT_EQ(launcher.commands.size(), c.failure.isEmpty() ? 0U : 1U);
        expectState(State::Idle);
    }

    // A source deleted since it was added is not handed to the player: the user is told.
    window->clearBtnClick();
    prompter.shown.clear();
    launcher.commands.clear();
    launcher.failure.clear();
    addRow(QStringLiteral("gone.flv"), QStringLiteral("00:00:10"));
    // addRow writes the source file, so it has to be removed again to make it a missing one.
    ASSERT_TRUE(QFile::remove(videos() + QStringLiteral("gone.flv")));
    preview().previewBtnClick();
    EXPECT_EQ(
        prompter.texts(QStringLiteral("message")),
        QStringList{videos() + QStringLiteral("gone.flv cannot be played: the file is not "
                                              "there any more (moved, renamed or deleted).")});
    EXPECT_TRUE(launcher.commands.empty());
    expectState(State::Idle);
}

TEST_F(Preview, AWindowThatNeverComesEndsThatPlayerAndSaysSo) {
    windows.playerWindowAppears = false;
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"));
    preview().previewBtnClick();
    // Play returns while the search is still going on; the result comes later, by way of the event
    // loop.
    EXPECT_TRUE(preview().searchingWindow());
    // The looks run on a timer: the window stays usable meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !preview().searchingWindow(); }, 5000));
    EXPECT_EQ(windows.looks, 1 + 41); // the look before the start, then the 41 of the search
    // A player left running would play on as a loose window that Stop cannot reach.
    ASSERT_EQ(launcher.runs.size(), 1U);
    EXPECT_TRUE(launcher.runs[0]->terminated);
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "The preview cannot be shown: the player's window did not appear.")});
    // After the failed search Play can be pressed again, and no window was put into the panel.
    expectState(State::Idle);
    EXPECT_TRUE(windows.embedded.isEmpty());
}

// A player that ends during the search stops the search, and the message quotes the last line of
// its output instead of saying that the window did not appear.
TEST_F(Preview, APlayerThatEndsAtOnceSaysWhy) {
    windows.playerWindowAppears = false;
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"));
    preview().previewBtnClick();
    ASSERT_EQ(launcher.runs.size(), 1U);
    // The line is set before finish(), because the message is made from it once the end is
    // noticed.
    launcher.runs[0]->lastLineText = QStringLiteral("Vuplay: no sound device");
    launcher.runs[0]->finish();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !preview().searchingWindow(); }, 5000));
    EXPECT_EQ(
        prompter.texts(QStringLiteral("message")),
        QStringList{QStringLiteral(
            "The preview cannot be shown: the player ended at once: Vuplay: no sound device.")});
    expectState(State::Idle);
}

TEST_F(Preview, StopWhileTheWindowIsSoughtEndsThatPlayer) {
    windows.playerWindowAppears = false;
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"));
    preview().previewBtnClick();
    // No events are handled between the two clicks, so Stop surely comes while the search is
    // running. There is no window yet to send a key to, so the player's process is terminated.
    preview().stopBtnClick();
    EXPECT_FALSE(preview().searchingWindow());
    ASSERT_EQ(launcher.runs.size(), 1U);
    EXPECT_TRUE(launcher.runs[0]->terminated);
}

// The ticks are called by hand, so the test does not wait for real seconds. A length of 3 takes
// four ticks: the first three show 1, 2 and 3, and the fourth finds the end reached, quits the
// player and goes back to 0.
TEST_F(Preview, TicksCountToTheLengthThenPlaybackEnds) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:03"));
    bringTo(State::Playing);
    for (const char* shown :
         {"00:00:01 / 00:00:03", "00:00:02 / 00:00:03", "00:00:03 / 00:00:03"}) {
        preview().PositionTimerTick();
        EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QString::fromLatin1(shown));
    }
    EXPECT_EQ(bar()->value(), 3);
    // At 3 of 3 the player has not been told to quit yet.
    EXPECT_EQ(windows.keyLetters(), QString());
    preview().PositionTimerTick();
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
    expectState(State::Idle);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:00 / 00:00:03"));
}

TEST_F(Preview, PauseThenPlayGoesOnWithTheSamePlayer) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("01:10:00"));
    // The press gives the bar the length of this job first; a slider cuts a value to its range, so
    // 3599 needs the larger maximum.
    pressRow(0);
    bar()->setValue(3599);
    bringTo(State::Playing);
    // One tick takes 3599 to 3600, which tests the carry into the hours: 01:00:00.
    preview().PositionTimerTick();
    EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("01:00:00 / 01:10:00"));
    preview().pauseBtnClick();
    expectState(State::Paused);
    preview().previewBtnClick();
    expectState(State::Playing);
    // Pause and going on are the same key, a toggle, sent once for each. One command in all shows
    // that no second player was started.
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("pp"));
    EXPECT_EQ(launcher.commands.size(), 1U);
    preview().PositionTimerTick();
    // The count goes on from 3600 and does not start anew.
    EXPECT_EQ(preview().PreviewPosition, 3601);
}

TEST_F(Preview, StopQuitsThePlayerAndGoesBackToSecondZero) {
    for (const State from : {State::Idle, State::Playing, State::Paused}) {
        SCOPED_TRACE(static_cast<int>(from));
        window->clearBtnClick();
        windows.keys.clear();
        addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
        bar()->setValue(20);
        bringTo(from);
        // Stop has to work without a selected row, since it ends the player that is running and
        // not the one of a selected job.
        window->selection().clearSelection();
        preview().stopBtnClick();
        expectState(State::Idle);
        EXPECT_EQ(bar()->value(), 0);
        EXPECT_EQ(preview().PreviewPosition, 0);
        // The keys tell the path: none without a player, "q" when playing, and "pq" when paused,
        // where the "p" is from the pause before.
        EXPECT_EQ(windows.keyLetters(), QString::fromLatin1(from == State::Idle     ? ""
                                                            : from == State::Paused ? "pq"
                                                                                    : "q"));
        EXPECT_EQ(control<QLabel>("videoNamelabel")->text(),
                  QStringLiteral("Preview the source file"));
    }
}

// Whatever the state before, a release ends in Playing at the chosen second. It is done with a new
// player that gets the second on its command line, not by moving the running one.
TEST_F(Preview, SeekReleaseQuitsTheOldPlayerAndStartsAtTheChosenSecond) {
    for (const State from : {State::Idle, State::Playing, State::Paused}) {
        SCOPED_TRACE(static_cast<int>(from));
        window->clearBtnClick();
        windows.keys.clear();
        launcher.commands.clear();
        addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
        bringTo(from);
        // The time tip is shown first, so that its being hidden later proves that the release hid
        // it.
        control<QLabel>("moveEdit")->show();
        releaseBarAt(42);
        // A paused player was sent a "p" earlier, so only the end of the keys is compared.
        EXPECT_TRUE(
            windows.keyLetters().endsWith(from == State::Idle ? QString() : QStringLiteral("q")));
        ASSERT_FALSE(launcher.commands.empty());
        // The last command is the one that counts: from Playing and Paused there is an earlier one
        // for the old player.
        EXPECT_TRUE(launcher.commands.back().text.contains(QStringLiteral("  -ss  42 -x")));
        EXPECT_EQ(preview().PreviewPosition, 42);
        expectState(State::Playing);
        EXPECT_TRUE(control<QLabel>("moveEdit")->isHidden());
        EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:42 / 00:01:00"));
    }
}

TEST_F(Preview, SeekReleaseWithNoSelectedRowLeavesNoPlayerBehind) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
    bringTo(State::Playing);
    // The second row matters: with a single row Play would take it even without a selection. With
    // two rows and none selected the new start is refused, and by then the old player has been
    // quit, so none is left.
    addRow(QStringLiteral("b.flv"), QStringLiteral("00:01:00"));
    window->selection().clearSelection();
    releaseBarAt(10);
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("First select a file in the filelist!")});
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
    EXPECT_EQ(launcher.commands.size(), 1U);
    EXPECT_EQ(preview().playerWindow(), 0U);
    EXPECT_FALSE(preview().PositionTimer.isActive());
}

TEST_F(Preview, TheTimeTipFollowsThePointer) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
    pressRow(0);
    bar()->setValue(30);
    auto* tip = control<QLabel>("moveEdit");
    // The tip follows also while it is hidden.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 10), bar()->mapToGlobal(QPointF(100, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar(), &move);
    EXPECT_TRUE(tip->isHidden());
    // The tip's left edge lies 16 to the left of the pointer; the bar's own x is added because the
    // event's position is relative to the bar.
    EXPECT_EQ(tip->x(), bar()->x() + 100 - 16);
    EXPECT_EQ(tip->text(), QStringLiteral("00:00:30"));
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(100, 10));
    // Pressing the button is what shows the tip; moving only places it.
    EXPECT_FALSE(tip->isHidden());
}

// Pressing another row quits the running player and loads the pressed job, with its source, a
// maximum of 120 for two minutes and second 0, but does not start it: the one command is still
// that of the first job.
TEST_F(Preview, ARowPressStopsThePlayerAndShowsThePressedJob) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
    addRow(QStringLiteral("b.flv"), QStringLiteral("00:02:00"));
    select(0);
    bar()->setValue(5);
    bringTo(State::Playing);
    pressRow(1);
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
    expectState(State::Idle);
    EXPECT_EQ(preview().PreviewSource, videos() + QStringLiteral("b.flv"));
    EXPECT_EQ(bar()->maximum(), 120);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(launcher.commands.size(), 1U);
}

TEST_F(Preview, RemoveAndClearQuitThePlayer) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        windows.keys.clear();
        addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
        select(0);
        bringTo(State::Playing);
        // Remove works on the selected row and Clear on the whole list; with one row both leave
        // the list empty, so the same checks follow.
        clear ? window->clearBtnClick() : window->delBtnClick();
        EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
        EXPECT_EQ(preview().playerWindow(), 0U);
        EXPECT_FALSE(preview().PositionTimer.isActive());
        // An empty list has nothing to play, so Play and the bar are disabled and the length falls
        // to 0. This differs from the idle state that expectState checks.
        EXPECT_FALSE(button("previewBtn")->isEnabled());
        EXPECT_FALSE(bar()->isEnabled());
        EXPECT_EQ(preview().PreviewLength, 0);
        EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:00 / 00:00:00"));
    }
}

TEST_F(Preview, TheHolderOfAnEndedPlayersWindowGoes) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"));
    bringTo(State::Playing);
    auto* panel = control<QFrame>("playpanel");
    // The single child of the panel is the widget that holds the player's window.
    EXPECT_EQ(panel->findChildren<QWidget*>().size(), 1);
    preview().stopBtnClick();
    launcher.runs[0]->finish();
    // The check polls with the event loop running, because a widget may be deleted only after
    // control has gone back to it.
    EXPECT_TRUE(QTest::qWaitFor([panel] { return panel->findChildren<QWidget*>().isEmpty(); }));
}

TEST_F(Preview, SnapshotNeedsAPlayerAndAnExistingFolder) {
    // The blank, the # and the ? have a meaning in addresses, so a folder name taken for one would
    // be cut or changed; the bitmap's path has to keep them.
    const QString out = temp.filePath(QStringLiteral("out #1?"));
    QDir().mkpath(out);
    addRow(QStringLiteral("clip.flv"), QStringLiteral("00:01:00"), out);
    select(0);
    // Idle, and then playing before any row press: no folder known yet.
    button("snapshotBtn")->click();
    bringTo(State::Playing);
    button("snapshotBtn")->click();
    // The one command is the player's: neither click on the snapshot button started anything.
    EXPECT_EQ(launcher.commands.size(), 1U);

    // The row press sets the snapshot folder from the job's output path, with a slash at the end.
    // It also quits the player, so bringTo starts from Idle again.
    pressRow(0);
    EXPECT_EQ(preview().SnapshotFolder, out + QLatin1Char('/'));
    bar()->setValue(12);
    bringTo(State::Paused);
    button("snapshotBtn")->click();
    // Two players and then the snapshot make three commands.
    ASSERT_EQ(launcher.commands.size(), 3U);
    const ToolCommand& shot = launcher.commands.back();
    EXPECT_EQ(shot.program, QStringLiteral("Quodec"));
    EXPECT_EQ(shot.arguments.last(), out + QStringLiteral("/clip.flv-12.bmp"));
    // No pause line came from the player, so the counted second is used, written as a whole
    // number.
    EXPECT_TRUE(shot.text.contains(QStringLiteral("-ss  12   \"") + out));

    launcher.failure = QStringLiteral("Permission denied");
    // The failed start is recorded as the fourth command, and its reason is shown as a message.
    button("snapshotBtn")->click();
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Permission denied")});
    QDir(out).removeRecursively();
    launcher.failure.clear();
    button("snapshotBtn")->click();
    // Still four: with the folder gone nothing is launched, although the launcher would work
    // again.
    EXPECT_EQ(launcher.commands.size(), 4U);
}

// The snapshot takes the picture the paused player shows, by its own word, and a notice
// under the preview says where it went, or why nothing was written. The snapshot written is
// the cover of that source's jobs.
TEST_F(Preview, SnapshotTakesThePausedPictureAndSaysWhereItWent) {
    const QString out = temp.filePath(QStringLiteral("shots"));
    QDir().mkpath(out);
    // Rows 0 and 2 have the same source and row 1 another, so that the cover can be seen to go to
    // all jobs of one source and to no other.
    addRow(QStringLiteral("clip.flv"), QStringLiteral("00:01:00"), out);
    addRow(QStringLiteral("other.flv"), QStringLiteral("00:01:00"), out);
    addRow(QStringLiteral("clip.flv"), QStringLiteral("00:01:00"), out);
    const auto cover = [this](int row) { return window->jobs().record(row).CoverPicture; };
    pressRow(0);
    bar()->setValue(12);
    bringTo(State::Playing);
    preview().PositionTimerTick(); // the count says 13
    preview().pauseBtnClick();
    // The player paused earlier than the count: that picture is the one on screen.
    emit launcher.runs.back()->lineRead(QStringLiteral("pause seconds=12.480"));
    EXPECT_DOUBLE_EQ(preview().shownSeconds(), 12.48);
    button("snapshotBtn")->click();
    const ToolCommand& shot = launcher.commands.back();
    const QString bitmap = out + QStringLiteral("/clip.flv-12.bmp");
    EXPECT_EQ(shot.arguments.mid(7),
              (QStringList{QStringLiteral("-ss"), QStringLiteral("12.480"), bitmap}));
    QLabel* notice = preview().notice();
    EXPECT_FALSE(notice->isVisible());
    // The test does the writer's work: it puts the bitmap there and then ends the run. The notice
    // appears with the end of the run and not with the click.
    testfiles::writeAll(bitmap, "BM");
    launcher.runs.back()->finish();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Snapshot saved: clip.flv-12.bmp"));
    EXPECT_EQ(notice->toolTip(), bitmap);
    EXPECT_EQ(cover(0), bitmap);
    EXPECT_TRUE(cover(1).isEmpty());
    EXPECT_EQ(cover(2), bitmap);

    // The same second again: the bitmap is there, nothing is started, and the notice says so.
    const size_t started = launcher.commands.size();
    // The player is still paused at 12.48, so the name is the same as before.
    button("snapshotBtn")->click();
    EXPECT_EQ(launcher.commands.size(), started);
    EXPECT_EQ(notice->text(),
              QStringLiteral("Snapshot not taken: clip.flv-12.bmp is there already"));

    // Playing on, the word of the last pause no longer holds; a writer that fails says why.
    preview().previewBtnClick();
    // The count kept its 13 through the pause, and the next tick makes it 14, which is the second
    // in the next bitmap's name.
    EXPECT_EQ(preview().shownSeconds(), 13.0);
    preview().PositionTimerTick();
    button("snapshotBtn")->click();
    ASSERT_EQ(launcher.commands.size(), started + 1);
    EXPECT_EQ(launcher.commands.back().arguments.last(), out + QStringLiteral("/clip.flv-14.bmp"));
    // No bitmap is written this time; the notice quotes the writer's last line, and the cover
    // stays the snapshot from before.
    launcher.runs.back()->lastLineText = QStringLiteral("Error: cannot write the bitmap");
    launcher.runs.back()->finish();
    EXPECT_EQ(notice->text(), QStringLiteral("Snapshot not saved: Error: cannot write the bitmap"));
    EXPECT_EQ(cover(0), bitmap);
}

TEST_F(Preview, SnapshotFolderButton) {
    const QString kept = temp.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept);
    const QString gone = temp.filePath(QStringLiteral("gone"));
    auto* pathdir = control<QLineEdit>("pathdir");

    // Without a job the button goes by the path field. An empty field is refused with a message
    // that has nothing before its colon, and an existing folder is opened.
    pathdir->setText(QString());
    button("shotDirButton")->click();
    pathdir->setText(kept);
    button("shotDirButton")->click();
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"), gone);
    select(0);
    // The field still holds the existing folder, but the selected job's output folder comes first.
    // It is remembered as the snapshot folder although it does not exist, and then refused, so the
    // folder opened before remains the only one.
    button("shotDirButton")->click();
    EXPECT_EQ(preview().SnapshotFolder, gone + QLatin1Char('/'));
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              (QStringList{QStringLiteral(" : is not valid!"),
                           QStringLiteral("Destination path  ") + gone +
                               QStringLiteral("/ : is not valid!")}));
    EXPECT_EQ(opener.opened, QStringList{kept});
}
