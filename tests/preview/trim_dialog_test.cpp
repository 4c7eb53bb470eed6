// The trim dialog on the offscreen platform with the player's start and window injected: the
// time fields' key filter and change check, the slider buttons, its own player, OK and Cancel,
// and the Trim button of the main window.
#include "app/mainfrm.h"
#include "dest/folder_opener.h"
#include "fake_prompter.h"
#include "jobs/job_list_view.h"
#include "preview/preview_controller.h"
#include "preview/range_slider.h"
#include "preview/time_edit.h"
#include "preview/trim_dialog.h"
#include "preview_window_fixture.h"
#include "proc/process_killer.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "qt_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using testwindow::FakeKiller;

// A record with a fixed source path; the three times are texts in the form hh:mm:ss, and
// `duration` is the length of the range, not its end.
TStartRecord job(const QString& length, const QString& start, const QString& duration) {
    TStartRecord record;
    record.SourcePath = QStringLiteral("/videos/clip.flv");
    record.SourceDuration = length;
    record.StartTime = start;
    record.Duration = duration;
    return record;
}

// Drives the dialog alone, without the main window. Tests call its slots directly or send key
// events to its fields, then read the result from the widgets and from what the fakes recorded.
class Trim : public ::testing::Test {
protected:
    void SetUp() override {
        launcher.windows = &windows;
        services.prompter = &prompter;
        services.killer = &killer;
        services.launcher = &launcher;
        services.playerWindows = &windows;
        // Built last, since the constructor is handed the services and they must be filled in by
        // then.
        dialog = std::make_unique<TtrimFrm>(services);
    }

    void open(const TStartRecord& record) {
        // The record is loaded before the dialog is shown, so the first activation already finds
        // the range to display.
        dialog->load(record);
        dialog->show();
        // Key focus belongs to the active window only; without this the focus checks would depend
        // on the platform activating the dialog by itself.
        QApplication::setActiveWindow(dialog.get());
    }

    template <typename T>
    T* control(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        // Reports the wrong name here, as a null pointer alone would not say which control was
        // asked for.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    TimeEdit* edit(const char* name) { return control<TimeEdit>(name); }
    QString text(const char* name) { return control<QLineEdit>(name)->text(); }
    RangeSlider* bar() { return control<RangeSlider>("TrackBar1"); }

    // Puts the caret on one character by a click, then types.
    void typeAt(TimeEdit* field, int position, const QString& keys) {
        field->setFocus();
        field->setCursorPosition(position);
        // With one character selected, a typed digit replaces it and the text keeps its eight
        // characters. Empty `keys` only place the selection.
        field->selectOneAtCaret();
        QTest::keyClicks(field, keys);
    }

    FakePrompter prompter;
    FakeKiller killer;
    FakeLauncher launcher;
    FakeWindows windows;
    TrimServices services;
    // Declared after the fakes and the services, so it is destroyed before them and can still
    // reach them while it closes.
    std::unique_ptr<TtrimFrm> dialog;
};

} // namespace

// The end field is computed: start 10 plus duration 30 gives 00:00:40. The slider counts seconds,
// so a source of 00:03:25 gives a maximum of 3 * 60 + 25 = 205. Its position starts at 0, not at
// the start of the range.
TEST_F(Trim, ActivationLoadsTheStoredRange) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:10"), QStringLiteral("00:00:30")));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Trim"));
    EXPECT_EQ(text("edit1"), QStringLiteral("00:00:10"));
    EXPECT_EQ(text("edit2"), QStringLiteral("00:00:40"));
    EXPECT_EQ(text("Edit3"), QStringLiteral("00:00:30"));
    EXPECT_EQ(bar()->maximum(), 205);
    EXPECT_EQ(bar()->selStart(), 10);
    EXPECT_EQ(bar()->selEnd(), 40);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(prompter.shown.empty());
}

// Each case types into a full range of 0 to 205 seconds. A 4 at position 4 of the end makes
// 00:04:25, which is 265 seconds and past the source, so the old text returns. A 5 in the same
// place of the start makes 300 seconds, past the end, and is undone too. Position 5 is a colon, so
// the digit typed there lands on position 6 and gives 00:00:10.
TEST_F(Trim, TypingOverTheTimeFields) {
    const struct {
        const char* what;
        const char* field;
        int position;
        QString keys;
        const char* start;
        const char* end;
        const char* length;
    } cases[] = {
        {"tens of minutes above 5 become 0", "edit1", 3, QStringLiteral("7"), "00:00:00",
         "00:03:25", "00:03:25"},
        {"a minute within the limits", "edit1", 4, QStringLiteral("2"), "00:02:00", "00:03:25",
         "00:01:25"},
        {"an end past the source is undone", "edit2", 4, QStringLiteral("4"), "00:00:00",
         "00:03:25", "00:03:25"},
        {"a start after the end is undone", "edit1", 4, QStringLiteral("5"), "00:00:00", "00:03:25",
         "00:03:25"},
        {"an earlier end", "edit2", 6, QStringLiteral("1"), "00:00:00", "00:03:15", "00:03:15"},
        {"a digit at a separator steps over it", "edit1", 5, QStringLiteral("1"), "00:00:10",
         "00:03:25", "00:03:15"},
        {"a time typed with its separators", "edit1", 0, QStringLiteral("00:00:03"), "00:00:03",
         "00:03:25", "00:03:22"},
        {"a time typed without separators", "edit1", 0, QStringLiteral("000003"), "00:00:03",
         "00:03:25", "00:03:22"},
        {"an end typed through", "edit2", 0, QStringLiteral("000310"), "00:00:00", "00:03:10",
         "00:03:10"},
        {"letters and signs are dropped", "edit1", 7, QStringLiteral("a-:x"), "00:00:00",
         "00:03:25", "00:03:25"},
        {"two digits in a row", "edit1", 6, QStringLiteral("42"), "00:00:42", "00:03:25",
         "00:02:43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One dialog serves all cases, so the load has to replace whatever the case before left in
        // the fields.
        open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"),
                 QStringLiteral("00:03:25")));
        typeAt(edit(c.field), c.position, c.keys);
        EXPECT_EQ(text("edit1"), QString::fromLatin1(c.start));
        EXPECT_EQ(text("edit2"), QString::fromLatin1(c.end));
        // The length follows each accepted change: with a start of 00:00:42 it is 205 - 42 = 163
        // seconds, 00:02:43.
        EXPECT_EQ(text("Edit3"), QString::fromLatin1(c.length));
        dialog->hide();
    }
}

TEST_F(Trim, ARefusedKeyGivesTheFocusBackToTheField) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"), QStringLiteral("00:03:25")));
    control<QPushButton>("BitBtn3")->setFocus();
    typeAt(edit("edit2"), 4, QStringLiteral("4"));
    EXPECT_TRUE(edit("edit2")->hasFocus());
    // The refused 4 would have made 00:04:25. The selection is on the old digit again instead of
    // the next one, so the right digit can be typed at once.
    EXPECT_EQ(edit("edit2")->selectionStart(), 4);
    EXPECT_EQ(edit("edit2")->selectedText(), QStringLiteral("3"));
}

// A 4 at position 1 would make 24:59:59, which is no hour of a day and also lies past the source.
// A 2 at position 0 of the start gives 20:00:00, leaving 03:59:59 up to the end.
TEST_F(Trim, HoursOfADayOnly) {
    open(job(QStringLiteral("23:59:59"), QStringLiteral("00:00:00"), QStringLiteral("23:59:59")));
    typeAt(edit("edit2"), 1, QStringLiteral("4"));
    EXPECT_EQ(text("edit2"), QStringLiteral("23:59:59"));
    typeAt(edit("edit1"), 0, QStringLiteral("2"));
    EXPECT_EQ(text("edit1"), QStringLiteral("20:00:00"));
    EXPECT_EQ(text("Edit3"), QStringLiteral("03:59:59"));
}

// The dialog opens with the focus in the start field: a time typed over the whole field
// (selected with Ctrl+A, or after Backspace) goes in there as it does in the end field, which
// is reached with Tab; Return in either is OK.
TEST_F(Trim, ATimeTypedOverTheFieldAsItOpensAndReturnIsOk) {
    // `select` prepares the field before the same six digits are typed; the case with an empty
    // function relies on the state the dialog opens in.
    const struct {
        const char* what;
        const char* field;
        std::function<void(QWidget*)> select;
        const char* start;
        const char* end;
    } cases[] = {
        {"start, Ctrl+A", "edit1",
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }, "00:00:10",
         "00:03:25"},
        {"start, Backspace", "edit1", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); },
         "00:00:10", "00:03:25"},
        {"start, nothing", "edit1", [](QWidget*) {}, "00:00:10", "00:03:25"},
        {"end, Ctrl+A", "edit2",
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }, "00:00:00",
         "00:00:10"},
        {"end, Backspace", "edit2", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); },
         "00:00:00", "00:00:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, because the focus and selection of a first opening are what
        // is tested; a reused one could keep them from the case before.
        dialog = std::make_unique<TtrimFrm>(services);
        open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"),
                 QStringLiteral("00:03:25")));
        // Activation and focus can arrive through the event loop, so wait for them before sending
        // keys.
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit("edit1")->hasFocus(); }));
        // Compared as std::string, since == on two const char pointers would compare addresses.
        if (std::string(c.field) == "edit2") {
            // Sent to whichever widget has the focus, so the step to the end field depends on the
            // dialog's real tab order.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(edit("edit2")->hasFocus());
        }
        TimeEdit* field = edit(c.field);
        c.select(field);
        // Only these cases promise a full selection, separators included; Backspace and no key at
        // all must work without that promise.
        if (std::string(c.what).find("Ctrl+A") != std::string::npos) {
            EXPECT_EQ(field->selectedText(), field->text());
        }
        QTest::keyClicks(field, QStringLiteral("000010"));
        EXPECT_EQ(text("edit1"), QString::fromLatin1(c.start));
        EXPECT_EQ(text("edit2"), QString::fromLatin1(c.end));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // The accepted result is read through the dialog's own getter, which must agree with the
        // text the field showed before Return.
        EXPECT_EQ(dialog->startTimeText(), QString::fromLatin1(c.start));
        dialog->hide();
    }
}

// Backspace steps the one-character selection to the left and deletes nothing. At position 0 it
// stays there; from position 4 it goes to 3, the tens of minutes, which is 0 in 00:03:25.
TEST_F(Trim, BackspaceOnlyMovesTheSelection) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"), QStringLiteral("00:03:25")));
    TimeEdit* field = edit("edit2");
    typeAt(field, 0, {});
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->selectionStart(), 0);
    typeAt(field, 4, {});
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->selectionStart(), 3);
    EXPECT_EQ(field->selectedText(), QStringLiteral("0"));
    EXPECT_EQ(field->text(), QStringLiteral("00:03:25"));
}

TEST_F(Trim, NoOtherWayChangesTheText) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"), QStringLiteral("00:03:25")));
    TimeEdit* field = edit("edit1");
    // Shaped like a time and different from the field's 00:00:00, so a paste that got through
    // would show in the text.
    QApplication::clipboard()->setText(QStringLiteral("00-00-10"));
    // Two ways to paste, then cut, delete, undo and delete to the end of the line, all of which a
    // plain QLineEdit may act on.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier},
    };
    for (const auto& k : keys) {
        // Selects a character before each key, so that cut and delete have something to remove.
        typeAt(field, 6, {});
        QTest::keyClick(field, k.key, k.modifiers);
        EXPECT_EQ(field->text(), QStringLiteral("00:00:00")) << k.key;
    }
    // On X11 the middle button pastes the primary selection; the menu and drag and drop checked
    // below are the other ways in by mouse.
    QTest::mouseClick(field, Qt::MiddleButton);
    EXPECT_EQ(field->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(field->acceptDrops());
}

// The limits are strict: a start equal to the end, or an end equal to the start, would leave an
// empty range, so both are ignored and the fields keep 10 and 40.
TEST_F(Trim, SetStartAndEndPointsKeepTheirOrder) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:10"), QStringLiteral("00:00:30")));
    bar()->setValue(40); // at the selection end: Set Start does nothing
    dialog->startBtnClick();
    EXPECT_EQ(text("edit1"), QStringLiteral("00:00:10"));
    bar()->setValue(10); // at the selection start: Set End does nothing
    dialog->endBtnClick();
    EXPECT_EQ(text("edit2"), QStringLiteral("00:00:40"));

    // 20 lies before the old end 40 and 100 lies after the new start 20, so both are taken; the
    // length is 80 seconds, 00:01:20.
    bar()->setValue(20);
    dialog->startBtnClick();
    bar()->setValue(100);
    dialog->endBtnClick();
    EXPECT_EQ(text("edit1"), QStringLiteral("00:00:20"));
    EXPECT_EQ(text("edit2"), QStringLiteral("00:01:40"));
    EXPECT_EQ(text("Edit3"), QStringLiteral("00:01:20"));
    EXPECT_EQ(bar()->selStart(), 20);
    EXPECT_EQ(bar()->selEnd(), 100);
    // The label shows the slider's position, which was last set to 100 seconds.
    EXPECT_EQ(control<QLabel>("StaticText1")->text(), QStringLiteral("00:01:40"));

    // Reset goes back to the whole source, 0 to 205, and not to the range of 10 to 40 that was
    // loaded.
    dialog->resetBtnClick();
    EXPECT_EQ(text("edit1"), QStringLiteral("00:00:00"));
    EXPECT_EQ(text("edit2"), QStringLiteral("00:03:25"));
    EXPECT_EQ(text("Edit3"), QStringLiteral("00:03:25"));
    EXPECT_EQ(bar()->selStart(), 0);
    EXPECT_EQ(bar()->selEnd(), 205);
}

TEST_F(Trim, OkStoresTheRangeAndChecksItOnceMore) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:10"), QStringLiteral("00:00:30")));
    dialog->BitBtn3Click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->startTimeText(), QStringLiteral("00:00:10"));
    EXPECT_EQ(dialog->durationText(), QStringLiteral("00:00:30"));

    // A stored range the dialog cannot show as valid (past the source) is not stored back.
    dialog->setResult(0);
    // The start is 300 seconds in a source of 205, so OK has to refuse it although no key was
    // typed, and the dialog stays open.
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:05:00"), QStringLiteral("00:00:10")));
    dialog->BitBtn3Click();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->isVisible());
}

// Closing the box activates the dialog a second time. If each activation loaded the stored range,
// the typed 00:01:00 would fall back to 00:00:00.
TEST_F(Trim, AMessageBoxOfTheDialogKeepsTheEdits) {
    open(job(QStringLiteral("00:03:25"), QStringLiteral("00:00:00"), QStringLiteral("00:03:25")));
    typeAt(edit("edit1"), 4, QStringLiteral("1"));
    ASSERT_EQ(text("edit1"), QStringLiteral("00:01:00"));
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("x"), QMessageBox::Ok,
                    dialog.get());
    box.show();
    QApplication::setActiveWindow(&box);
    // Lets the queued activation events reach the dialog before the next step; the same is done
    // after the box is hidden.
    QApplication::processEvents();
    box.hide();
    QApplication::setActiveWindow(dialog.get());
    QApplication::processEvents();
    EXPECT_EQ(text("edit1"), QStringLiteral("00:01:00"));
}

// The timer's ticks are called by hand, so the test steps through playback without waiting for
// real seconds.
TEST_F(Trim, ItsPlayerPlaysPausesFollowsTheSliderAndEndsWithTheSource) {
    open(job(QStringLiteral("00:00:03"), QStringLiteral("00:00:01"), QStringLiteral("00:00:02")));
    dialog->playBtnClick();
    ASSERT_NE(dialog->playerWindow(), 0U);
    // The player starts at the slider's position, 0 here, although the range starts at second 1.
    EXPECT_EQ(launcher.texts(), QStringList{QStringLiteral("Vuplay MVX  -ss  0 -x 320 -y 240  "
                                                           "\"/videos/clip.flv\" ")});
    EXPECT_EQ(killer.killed, QStringList{QStringLiteral("Vuplay")});
    // The window is placed in the panel's contents rectangle, inside its frame.
    EXPECT_EQ(windows.places, QList<QRect>{control<QFrame>("playpanel")->contentsRect()});
    EXPECT_TRUE(control<QToolButton>("playBtn")->isHidden());

    dialog->pauseBtnClick();
    dialog->playBtnClick(); // slider unmoved: resumes
    // The same key pauses and resumes, so one pause and one play send it twice, and no second
    // player is started.
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("pp"));
    EXPECT_EQ(launcher.commands.size(), 1U);

    bar()->setValue(2); // moved by the user: the next tick starts a new player there
    dialog->TrimPositionTimerTick();
    ASSERT_EQ(launcher.commands.size(), 2U);
    EXPECT_TRUE(launcher.commands.back().text.contains(QStringLiteral("  -ss  2 -x")));
    // The old player is told to quit with q before it is replaced; the pause keys sent earlier
    // remain in the record.
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("ppq"));

    // Without a move by the user a tick advances the slider by one second, from 2 to 3, the last
    // position of this source.
    dialog->TrimPositionTimerTick(); // 3
    EXPECT_EQ(bar()->value(), 3);
    // This tick would pass second 3. It ends the player and the timer, brings the Play button back
    // and returns the slider to 1, the start of the range.
    dialog->TrimPositionTimerTick(); // past the end of the source
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("ppqq"));
    EXPECT_FALSE(control<QToolButton>("playBtn")->isHidden());
    EXPECT_FALSE(dialog->TrimPositionTimer.isActive());
    EXPECT_EQ(bar()->value(), 1);
    EXPECT_EQ(control<QLabel>("StaticText1")->text(), QStringLiteral("00:00:01"));
}

TEST_F(Trim, LeavingEndsThePlayer) {
    open(job(QStringLiteral("00:00:30"), QStringLiteral("00:00:00"), QStringLiteral("00:00:30")));
    dialog->playBtnClick();
    // Starting the player has already recorded a kill of Vuplay, so the list is emptied to see
    // only what leaving does.
    killer.killed.clear();
    dialog->BitBtn5Click();
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
    EXPECT_EQ(killer.killed, QStringList{QStringLiteral("Vuplay")});
    EXPECT_EQ(dialog->playerWindow(), 0U);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

namespace {

// The Trim button of the main window, with the dialog answered by the test.
class TrimButton : public testwindow::PreviewWindow {
protected:
    // Adds a row whose range is its whole source: start 0 and a duration equal to the length. The
    // length may also be a text that is no time, which Refusals uses.
    void addRow(const QString& length) {
        auto record =
            std::make_unique<TStartRecord>(job(length, QStringLiteral("00:00:00"), length));
        // The preview plays only a source that is there.
        record->SourcePath = temp.filePath(QStringLiteral("clip.flv"));
        // The content does not matter, since the fake launcher never opens it; the file only has
        // to exist.
        testfiles::writeAll(record->SourcePath, "flv");
        window->jobs().appendRow({QStringLiteral("clip.flv"), QStringLiteral("1 MB"), length,
                                  QStringLiteral("clip.mp4"), JobStatus::Ready},
                                 std::move(record));
    }

    // Presses Trim; `answer` runs inside the open dialog.
    void trim(const std::function<void(TtrimFrm&)>& answer) {
        // Armed before the click, because trimBtnClick() returns only once the dialog is closed;
        // the timer fires inside the dialog's event loop. `answer` is copied since after a refusal
        // the timer may still be pending when this function has returned. The window is its
        // context, so destroying the window cancels it.
        QTimer::singleShot(0, window.get(), [this, answer] {
            // After a refusal there may be no dialog, or only a hidden one from an earlier call;
            // `answer` is then not run, and the tests read that as "not opened".
            if (TtrimFrm* dialog = window->trimFrm(); dialog != nullptr && dialog->isVisible()) {
                answer(*dialog);
            }
        });
        window->trimBtnClick();
    }
};

} // namespace

TEST_F(TrimButton, OkStoresStartAndDurationCancelKeepsThem) {
    addRow(QStringLiteral("00:03:25"));
    trim([](TtrimFrm& dialog) {
        auto* bar = dialog.findChild<QSlider*>(QStringLiteral("TrackBar1"));
        bar->setValue(40);
        dialog.endBtnClick();
        bar->setValue(10);
        dialog.startBtnClick();
        dialog.BitBtn3Click();
    });
    // A reference into the model, so the checks after the second call read the values as they are
    // then.
    const TStartRecord& record = window->jobs().record(0);
    EXPECT_EQ(record.StartTime, QStringLiteral("00:00:10"));
    EXPECT_EQ(record.Duration, QStringLiteral("00:00:30"));
    // The stored cell keeps the length of the source; only the record holds the trimmed 30
    // seconds, from 10 to 40.
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    const QRect main = window->frameGeometry();
    // The dialog is centred across the main window and sits 94 pixels below its top edge.
    EXPECT_EQ(
        window->trimFrm()->pos(),
        QPoint(main.left() + (main.width() - window->trimFrm()->width()) / 2, main.top() + 94));

    // Reset changes the dialog's fields to the full range first, so that Cancel has a change to
    // throw away.
    trim([](TtrimFrm& dialog) {
        dialog.resetBtnClick();
        dialog.BitBtn5Click();
    });
    EXPECT_EQ(record.StartTime, QStringLiteral("00:00:10"));
    EXPECT_EQ(record.Duration, QStringLiteral("00:00:30"));
}

TEST_F(TrimButton, StopsThePreviewBeforeTheDialogOpens) {
    addRow(QStringLiteral("00:03:25"));
    window->preview().previewBtnClick();
    ASSERT_NE(window->preview().playerWindow(), 0U);
    bool previewWasStopped = false;
    trim([&](TtrimFrm& dialog) {
        // Read while the dialog is open; after it closes, the value could not show that the
        // preview had stopped beforehand.
        previewWasStopped = window->preview().playerWindow() == 0;
        dialog.BitBtn5Click();
    });
    EXPECT_TRUE(previewWasStopped);
    // A single q: the preview's player got it, and the dialog, which started none, sent no other.
    EXPECT_EQ(windows.keyLetters(), QStringLiteral("q"));
}

TEST_F(TrimButton, Refusals) {
    addRow(QStringLiteral("00:03:25"));
    addRow(QStringLiteral("--:--:--"));
    bool opened = false;
    // Two rows are listed and the test has selected neither, so Trim asks for a selection instead
    // of opening.
    trim([&](TtrimFrm& dialog) {
        opened = true;
        dialog.BitBtn5Click();
    });
    EXPECT_FALSE(opened);
    // Selects the second row, whose length cannot be read as a time; this refusal is an error that
    // quotes the text.
    window->selection().select(window->jobs().index(1, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trim([&](TtrimFrm& dialog) {
        opened = true;
        dialog.BitBtn5Click();
    });
    EXPECT_FALSE(opened);
    // Exactly one message, so the second refusal came only through the error below.
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("First select a file in the filelist!")});
    EXPECT_EQ(prompter.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("'--:--:--' is not a valid integer value")});
}

// A finished row trimmed again is converted again with its new range; "Convert again"
// (Ctrl+Shift+R) does the same without a new setting; the row converting keeps its range.
TEST_F(TrimButton, AFinishedRowIsConvertedAgain) {
    addRow(QStringLiteral("00:03:25"));
    JobListModel& jobs = window->jobs();
    jobs.setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    trim([](TtrimFrm& dialog) {
        auto* bar = dialog.findChild<QSlider*>(QStringLiteral("TrackBar1"));
        bar->setValue(40);
        dialog.endBtnClick();
        dialog.BitBtn3Click();
    });
    // The end was set to 40 and the start left at 0, so the duration is 40 seconds; storing it
    // also turns the status from Done back to Ready.
    EXPECT_EQ(jobs.record(0).Duration, QStringLiteral("00:00:40"));
    EXPECT_EQ(jobs.cell(0, JobListModel::StatusColumn), JobStatus::Ready);
    // The list shows the length that will be converted.
    EXPECT_EQ(jobs.data(jobs.index(0, JobListModel::DurationColumn), Qt::DisplayRole).toString(),
              QStringLiteral("00:00:40"));

    // Marked finished again, so that the change to Ready below can come only from the shortcut.
    jobs.setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    auto* list = control<JobListView>("listview");
    // The shortcut is sent to the list, which has to be visible, in the active window and focused
    // to receive it as it would from a user.
    list->show();
    QApplication::setActiveWindow(window.get());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(jobs.cell(0, JobListModel::StatusColumn), JobStatus::Ready);

    jobs.setConverting(0, true);
    bool opened = false;
    trim([&](TtrimFrm& dialog) {
        opened = true;
        dialog.BitBtn5Click();
    });
    EXPECT_FALSE(opened);
    // The one message comes from this last call; the trim and the shortcut before it showed none.
    EXPECT_EQ(prompter.texts(QStringLiteral("message")).size(), 1);
    // Takes the mark off again, so the window is not torn down with a row that counts as
    // converting.
    jobs.setConverting(0, false);
}
