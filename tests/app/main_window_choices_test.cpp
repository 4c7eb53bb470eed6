// The main window as a whole: every control's first state, the enabling rules, the profile
// and quality choices, and output names edited in place.
#include "main_window_fixture.h"

#include "convert/log_frm.h"
#include "jobs/name_editor.h"
#include "media_fixtures.h"
#include "profiles/profile_store.h"
#include "qt_printers.h"
#include "test_files.h"
#include "wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const QString WideScreen = QStringLiteral("iPod touch MPEG-4 Wide Screen (*.mp4)");
// The same text as the section header that prepare() writes into userprofile.ini. choose() finds
// the item by its exact text, so the header and this constant have to change together.
const QString Phone = QStringLiteral("Phone (*.m4v)");

// The shipped profiles, one user profile with another extension, and a stand-in transcoder
// that accepts every file as 10 s of 320x240 and takes a moment to "convert" one.
class MainWindowChoices : public testwindow::MainWindow {
protected:
    // QFile::copy() does not overwrite, so the copy succeeds only while the target folder has no
    // config.ini yet. A failed ASSERT here leaves this method alone, with the user profile, the
    // transcoder and `sources` not set up.
    void prepare() override {
        QDir().mkpath(services.exeDir + QStringLiteral("/Config"));
        ASSERT_TRUE(QFile::copy(fixtures::exeDir() + QStringLiteral("/Config/config.ini"),
                                services.exeDir + QStringLiteral("/Config/config.ini")));
        const QString profileDir = services.home + QStringLiteral("/Documents/TOVU/Movaro/profile");
        QDir().mkpath(profileDir);
        // Each stream has three rates, ending in H, N and L, which the quality boxes pick as High,
        // Normal and Low. The tests count on these numbers: Phone with High video gives 900 kbps,
        // with Low video 500 kbps, and with High audio 112 kbps.
        testfiles::writeAll(profileDir + QStringLiteral("/userprofile.ini"),
                            "[Phone (*.m4v)]\r\nVideoSize=480*320\r\nVFR=25\r\nVideoCodec=mpeg4\r\n"
                            "VBRH=900 kbps\r\nVBRN=700 kbps\r\nVBRL=500 kbps\r\nASR=48000 Hz\r\n"
                            "AC=1 Channel Mono\r\nAudioCodec=aac\r\nABRH=112 kbps\r\n"
                            "ABRN=96 kbps\r\nABRL=64 kbps\r\n");
        // Every call prints the duration and the size. One with inadd.wmv among its arguments then
        // ends at once with code 0; the others sleep for a second first. Timers of 300 and 400 ms
        // in the tests look at the window during that second, so a shorter sleep could end the run
        // before they fire.
        testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                               "echo 'Duration: 00:00:10.00, start: 0.0'\n"
                               "echo 'Resolution:  320x 240'\n"
                               "case \"$*\" in *inadd.wmv*) exit 0;; esac\n"
                               "sleep 1\necho 'video:1kB global headers'");
        sources = temp.filePath(QStringLiteral("sources"));
        QDir().mkpath(sources);
    }

    // The folder that pathdir shows in a new window. out() builds the expected output paths on it,
    // so they hold only as long as a test leaves pathdir alone; StartTakesATypedDestination spells
    // out its own path instead.
    QString destination() const { return services.home + QStringLiteral("/TOVU"); }

    // Adds source files (empty stand-ins, which the stand-in transcoder accepts).
    void add(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            paths << sources + QLatin1Char('/') + name;
            testfiles::writeAll(paths.last(), "flv");
        }
        // Returns once the adding is over, so a test can use the new rows in its next statement.
        // Rows are appended in the order of `names`, which is why tests can address them by
        // number.
        testwindow::addAndWait(*window, paths);
    }

    // Selects exactly these rows through the selection model, with no mouse press, so an open name
    // editor is not closed by it. The selection is cleared once and then added to; the Rows flag
    // matters because selectedRows() and isRowSelected() count a row only when all its columns are
    // selected.
    void select(std::initializer_list<int> rows) {
        window->selection().clearSelection();
        for (int row : rows) {
            window->selection().select(window->jobs().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The user picks an item: the box shows it and reports the choice.
    void choose(const char* box, const QString& item) {
        // setCurrentIndex() alone emits currentIndexChanged but not activated, which Qt keeps for
        // a choice made by the user. The signal is therefore emitted by hand, after the index is
        // set, so that a handler reading the box finds the new item. findText() gives -1 for an
        // unknown text, and the ASSERT then ends this helper only, not the test.
        auto* combo = control<QComboBox>(box);
        const int index = combo->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Passes on a reference, so what it shows can change with the next command. To compare a job
    // before and after a step, copy the record first, as ABoxSetFromCodeRunsNoHandler does.
    const TStartRecord& job(int row) { return window->jobs().record(row); }
    QString cell(int row) { return window->jobs().cell(row, JobListModel::DestinationColumn); }
    QString out(const QString& name) const { return destination() + QLatin1Char('/') + name; }

    // visualRect() answers in coordinates of the list's viewport, and the point goes to
    // listviewMouseDown() as it is. The column decides what the press does: over Destination it
    // can open the name editor, over Status it only picks the row.
    QPoint cellCentre(int row, JobListModel::Column column) {
        return control<JobListView>("listview")
            ->visualRect(window->jobs().index(row, column))
            .center();
    }
    // Opens the editor over a row's Destination cell, types and presses Enter.
    void rename(int row, const QString& typed) {
        // The press has to come first, as it opens the editor and ties it to the row. setText()
        // emits no textEdited, the signal of real typing, so the change handler is called by hand
        // before Return closes the editor and stores the name.
        window->listviewMouseDown(Qt::LeftButton, cellCentre(row, JobListModel::DestinationColumn));
        ASSERT_TRUE(window->nameEditor().isEditing());
        editor()->setText(typed);
        window->nameEditor().listEditChange(typed);
        window->nameEditor().listEditKeyPress(Qt::Key_Return);
    }
    QLineEdit* editor() { return control<QLineEdit>("listEdit"); }

    QString sources;
};

TEST_F(MainWindowChoices, EveryControlStartsInItsState) {
    struct Case {
        const char* name;
        bool enabled;
        bool visible;
        const char* text; // caption, current item or text; nullptr: not checked
        const char* hint;
    };
    const Case cases[] = {
        {"appLabel", true, true, "Movaro", ""},
        {"minBtn", true, true, nullptr, ""},
        {"closeBtn", true, true, nullptr, ""},
        {"addButton", true, true, nullptr, ""},
        {"addLabel", true, true, "Add", "add  movies"},
        {"trimBtn", false, true, nullptr, "Trim\nCtrl+T"},
        {"trimLabel", false, true, "Trim", "select  start time  and end  time"},
        {"CropBtn", false, true, nullptr, "Crop\nCtrl+R"},
        {"cropLabel", false, true, "Crop", "set  the region"},
        {"effectBtn", false, true, nullptr, "Effect\nCtrl+E"},
        {"effectLabel", false, true, "Effect", ""},
        {"aboutBtn", true, true, nullptr, ""},
        {"aboutLabel", true, true, "About", ""},
        {"helpBtn", true, true, nullptr, ""},
        {"helpLabel", true, true, "Help", "what can I help you?"},
        {"listPanel", true, true, nullptr, ""},
        {"listview", true, false, nullptr, ""},
        {"mUpBtn", true, true, "  Move Up", ""},
        {"mDownBtn", true, true, "    MoveDown", ""},
        {"delBtn", true, true, "     Remove", ""},
        {"clearBtn", true, true, "Clear", ""},
        {"listEdit", true, false, " ", ""},
        {"videoNamelabel", true, true, "Preview the source file", ""},
        {"playpanel", true, true, nullptr, ""},
        {"pretimeLabel", true, true, "00:00:00 / 00:00:00", ""},
        {"moveEdit", true, false, "00:00:00", ""},
        {"TrackBar1", false, true, nullptr, ""},
        {"pauseBtn", false, false, nullptr, "Pause"},
        {"previewBtn", false, true, nullptr, "Play"},
        {"stopBtn", false, true, nullptr, "Stop"},
        {"snapshotBtn", true, true, nullptr, "Snapshot"},
        {"shotDirButton", true, true, nullptr, " Open Snapshot Folder"},
        {"Label10", true, true, "Profile:", ""},
        {"profileBox", true, true, "iPod MPEG-4 320x240 (*.mp4)", "iPod MPEG-4 320x240 (*.mp4)"},
        {"Label1", true, true, "Video Quality:", ""},
        {"VQualityBtn", true, true, "Normal", ""},
        {"Label2", true, true, "Audio Quality:", ""},
        {"AQualityBtn", true, true, "Normal", ""},
        {"settingBtn", true, true, nullptr, "Advanced Profile Settings"},
        {"Label13", true, true, "Destination:", ""},
        {"pathdir", true, true, nullptr, ""},
        {"browseBtn", true, true, "Browse", ""},
        {"OpenBtn", true, true, "Open", ""},
        {"Label14", true, true, "After  Done :", ""},
        {"afterDoneBox", true, true, "No Action", "No Action"},
        {"ProgressBar1", true, true, nullptr, ""},
        {"progressEdit", true, true, "Please   add   file(s)", ""},
        {"logBtn", true, true, nullptr, "View Log\nCtrl+L"},
        {"startButton", false, true, nullptr, ""},
    };
    // isVisible() is true only when the widget and all its parents are shown. Before this call
    // every row of the table would read as invisible.
    window->show();
    for (const Case& c : cases) {
        auto* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(widget->isVisible(), c.visible) << c.name;
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(c.hint)) << c.name;
        if (c.text == nullptr) {
            continue;
        }
        // The four classes are not derived from one another, so at most one cast succeeds. A
        // widget of any other class leaves the text empty; its table row should have nullptr as
        // text, or the comparison is made against an empty string.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            text = box->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
        }
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(control<QComboBox>("VQualityBtn")->count(), 3);
    EXPECT_EQ(control<QComboBox>("afterDoneBox")->count(), 5);
    // The built-in profiles and the one user profile that prepare() writes. A second section in
    // userprofile.ini would raise the count.
    EXPECT_EQ(control<QComboBox>("profileBox")->count(), BuiltInProfile::Count + 1);
    EXPECT_EQ(control<QComboBox>("profileBox")->maxVisibleItems(), 20);
    EXPECT_EQ(control<QLineEdit>("pathdir")->text(), destination());
}

TEST_F(MainWindowChoices, ControlsFollowTheListAndTheRun) {
    window->show();
    // The controls that need a job to work on: checked as enabled once two files are added, and as
    // disabled again after Clear empties the list.
    const char* rowControls[] = {"trimBtn", "CropBtn", "effectBtn", "previewBtn", "startButton"};
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv")});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    EXPECT_TRUE(control<JobListView>("listview")->isVisible());
    for (const char* name : rowControls) {
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    }

    // While a job converts: the list commands and Start are off, the choices stay on.
    bool checked = false;
    QTimer::singleShot(400, window.get(), [&] {
        checked = true;
        for (const char* name : {"mUpBtn", "mDownBtn", "delBtn", "clearBtn", "startButton"}) {
            EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
        }
        for (const char* name :
             {"profileBox", "VQualityBtn", "AQualityBtn", "pathdir", "addButton"}) {
            EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
        }
        EXPECT_FALSE(control<QLabel>("progressEdit")->isVisible());
    });
    EXPECT_TRUE(testwindow::runToEnd(*window));
    EXPECT_TRUE(checked);
    for (const char* name : {"mUpBtn", "mDownBtn", "delBtn", "clearBtn"}) {
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(control<QLabel>("progressEdit")->isVisible());
    // How the run went shows beside it until the list changes.
    const auto* summary = control<QLabel>("runSummaryLabel");
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(summary->text().contains(QStringLiteral("converted")))
        << summary->text().toStdString();

    control<QPushButton>("clearBtn")->click();
    // Clear changes the list, so the summary goes, and the list itself is hidden once it has no
    // rows, as it was in the window's first state.
    EXPECT_FALSE(summary->isVisible());
    EXPECT_FALSE(control<JobListView>("listview")->isVisible());
    for (const char* name : rowControls) {
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(MainWindowChoices, AProfileChoiceRewritesTheTargetJobs) {
    // No jobs: nothing changes, but later jobs take the choice.
    choose("profileBox", Phone);
    choose("VQualityBtn", QStringLiteral("High"));
    add({QStringLiteral("clip.flv")});
    EXPECT_EQ(job(0).ProfileName.text(), Phone);
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("900 kbps"));
    // The profile's ini section has no key for the extension: .m4v stands only in its name, "Phone
    // (*.m4v)". So clip.flv becomes clip.m4v, and the section's name matters beyond being a label.
    EXPECT_EQ(cell(0), QStringLiteral("clip.m4v"));

    // One row, none selected: it becomes selected and takes every setting of the profile; a
    // name the user gave gives way to one made from the source name.
    rename(0, QStringLiteral("holiday"));
    EXPECT_EQ(cell(0), QStringLiteral("holiday.m4v"));
    window->selection().clearSelection();
    choose("profileBox", WideScreen);
    EXPECT_TRUE(window->selection().isRowSelected(0, {}));
    EXPECT_EQ(job(0).ProfileName.text(), WideScreen);
    EXPECT_EQ(job(0).OutputExt.text(), QStringLiteral(".mp4"));
    EXPECT_EQ(job(0).VideoSize.text(), QStringLiteral("640*360"));
    EXPECT_EQ(job(0).VideoCodec.text(), QStringLiteral("mpeg4"));
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("2500 kbps")); // High, still chosen
    EXPECT_EQ(job(0).ABR.text(), QStringLiteral("128 kbps"));
    EXPECT_EQ(job(0).AudioCodec.text(), QStringLiteral("libfaac"));
    EXPECT_EQ(job(0).OutputPath.text(), out(QStringLiteral("clip.mp4")));
    EXPECT_EQ(cell(0), QStringLiteral("clip.mp4"));

    // Two rows, none selected: no job changes.
    add({QStringLiteral("other.flv")});
    window->selection().clearSelection();
    choose("profileBox", Phone);
    // other.flv was added while WideScreen was the current choice, so both rows hold it. With two
    // rows and no selection there is no single job that the choice could mean, and neither takes
    // Phone, though the box now shows it.
    EXPECT_EQ(job(0).ProfileName.text(), WideScreen);
    EXPECT_EQ(job(1).ProfileName.text(), WideScreen);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(MainWindowChoices, LevelsGoToEverySelectedJobAndNamesStayUnique) {
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")});
    select({0, 2});
    choose("VQualityBtn", QStringLiteral("Low"));
    choose("AQualityBtn", QStringLiteral("High"));
    // Rows 0 and 2 take the Low video and High audio rates of the first profile, 512 and 160 kbps.
    // Row 1 was not selected and keeps the Normal rates, 1000 and 128 kbps.
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("512 kbps"));
    EXPECT_EQ(job(2).VBR.text(), QStringLiteral("512 kbps"));
    EXPECT_EQ(job(1).VBR.text(), QStringLiteral("1000 kbps"));
    EXPECT_EQ(job(0).ABR.text(), QStringLiteral("160 kbps"));
    EXPECT_EQ(job(1).ABR.text(), QStringLiteral("128 kbps"));

    // Files already in the folder: the rebuilt names get "(new)".
    testfiles::writeAll(out(QStringLiteral("a.m4v")), "x");
    // Both a.m4v and a(new).m4v now exist, so one suffix is not enough. The suffix is repeated,
    // not numbered, until the name is free: a.m4v, a(new).m4v, then a(new)(new).m4v.
    testfiles::writeAll(out(QStringLiteral("a(new).m4v")), "x");
    select({0});
    choose("profileBox", Phone);
    EXPECT_EQ(job(0).OutputPath.text(), out(QStringLiteral("a(new)(new).m4v")));
    EXPECT_EQ(cell(0), QStringLiteral("a(new)(new).m4v"));
    // The levels chosen earlier outlive the change of profile: Low video now means 500 kbps and
    // High audio 112 kbps, both read from the Phone section.
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("500 kbps"));
    EXPECT_EQ(job(0).ABR.text(), QStringLiteral("112 kbps"));
}

TEST_F(MainWindowChoices, ABoxSetFromCodeRunsNoHandler) {
    window->show();
    add({QStringLiteral("a.flv")});
    const TStartRecord before = job(0);
    // The counterpart of choose(): the index changes but activated is not emitted, so the job must
    // stay as it was. A handler tied to currentIndexChanged would rewrite the job here and
    // whenever a row press sets the boxes.
    control<QComboBox>("profileBox")->setCurrentIndex(12);
    control<QComboBox>("VQualityBtn")->setCurrentIndex(0);
    EXPECT_EQ(job(0).ProfileName.text(), before.ProfileName.text());
    EXPECT_EQ(job(0).VBR.text(), before.VBR.text());
    // A row press shows the job's choices without rewriting it.
    window->listviewMouseDown(Qt::LeftButton, cellCentre(0, JobListModel::StatusColumn));
    // The box goes back from 12 to 0, the profile the job still holds. The press is on the Status
    // column so that it only picks the row; the last check makes sure that no editor opened.
    EXPECT_EQ(control<QComboBox>("profileBox")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>("VQualityBtn")->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(job(0).VBR.text(), before.VBR.text());
    EXPECT_FALSE(window->nameEditor().isEditing());
}

TEST_F(MainWindowChoices, ChoicesDuringARunLeaveTheRunningAndFinishedJobsAlone) {
    window->show();
    add({QStringLiteral("done.flv"), QStringLiteral("running.flv"), QStringLiteral("next.flv")});
    window->jobs().setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    // One file at a time, so that the last row waits.
    auto* filesAtOnce = control<QComboBox>("filesAtOnceBox");
    // Set and reported in the same two steps as in choose(), since the change of index alone does
    // not count as the user's choice.
    filesAtOnce->setCurrentIndex(filesAtOnce->findText(QStringLiteral("1")));
    emit filesAtOnce->activated(filesAtOnce->currentIndex());
    bool checked = false;
    QTimer::singleShot(400, window.get(), [&] {
        // An ASSERT inside the lambda returns from the lambda only. `checked` is set as its last
        // statement, so the check after the run fails if this one stopped it early.
        ASSERT_FALSE(window->JobDone());
        const QString runningPath = job(1).OutputPath;
        select({0, 1, 2});
        choose("profileBox", Phone);
        choose("VQualityBtn", QStringLiteral("High"));
        // All three rows are selected when the choices are made, so the selection does not protect
        // these two: their state does. Row 0 is Done and row 1 is converting, and both keep the
        // first profile at 1000 kbps; only the waiting row 2 takes Phone and 900 kbps.
        for (int row : {0, 1}) {
            EXPECT_EQ(job(row).ProfileName.text(), QStringLiteral("iPod MPEG-4 320x240 (*.mp4)"));
            EXPECT_EQ(job(row).VBR.text(), QStringLiteral("1000 kbps"));
            EXPECT_TRUE(cell(row).endsWith(QStringLiteral(".mp4")));
        }
        EXPECT_EQ(job(1).OutputPath.text(), runningPath);
        EXPECT_EQ(job(2).ProfileName.text(), Phone);
        EXPECT_EQ(job(2).VBR.text(), QStringLiteral("900 kbps"));
        EXPECT_EQ(cell(2), QStringLiteral("next.m4v"));
        // Nor can the running job be renamed.
        window->listviewMouseDown(Qt::LeftButton, cellCentre(1, JobListModel::DestinationColumn));
        EXPECT_FALSE(window->nameEditor().isEditing());
        checked = true;
    });
    EXPECT_TRUE(testwindow::runToEnd(*window));
    EXPECT_TRUE(checked);
}

TEST_F(MainWindowChoices, TheEditorOpensOverTheDestinationCellOnly) {
    window->show();
    add({QStringLiteral("clip.flv"), QStringLiteral("two.flv")});
    auto* list = control<JobListView>("listview");
    window->listviewMouseDown(Qt::LeftButton, cellCentre(1, JobListModel::StatusColumn));
    EXPECT_FALSE(window->nameEditor().isEditing());
    window->listviewMouseDown(Qt::LeftButton, cellCentre(1, JobListModel::DestinationColumn));
    ASSERT_TRUE(window->nameEditor().isEditing());
    EXPECT_EQ(window->nameEditor().editedRow(), 1);
    const QRect cellRect =
        list->visualRect(window->jobs().index(1, JobListModel::DestinationColumn));
    EXPECT_TRUE(editor()->isVisible());
    // The editor starts one pixel left of the cell and is as wide as the column. geometry() counts
    // from the editor's parent and visualRect() from the list's viewport, so the check also fails
    // if the two origins drift apart sideways.
    EXPECT_EQ(editor()->geometry().left(), cellRect.left() - 1);
    EXPECT_EQ(editor()->width(), list->columnWidth(JobListModel::DestinationColumn));
    EXPECT_EQ(editor()->text(), QStringLiteral("two.mp4"));
    // Typing shows in the cell at once; the record waits for the editor to close.
    QTest::keyClicks(editor(), QStringLiteral("x"));
    // Compared with the editor's own text and not with a fixed name, because what the typed x
    // leaves depends on the cursor and on the text selected when the editor opened.
    EXPECT_EQ(cell(1), editor()->text());
    EXPECT_EQ(job(1).OutputPath.text(), out(QStringLiteral("two.mp4")));
}

TEST_F(MainWindowChoices, TypedNamesAreCompletedAndStored) {
    struct Case {
        const char* source;
        const char* typed;
        const char* expected;
    };
    // What each row shows: a bare name gets the profile's extension; ".avi" has no name before the
    // dot, so the source name is used; "holiday.MP4" is not given a second extension but ends in
    // the profile's own spelling; a leading blank also leads back to the source name; and a slash
    // becomes an underscore, so a typed name cannot point into another folder.
    const Case cases[] = {
        {"clip.flv", "holiday", "holiday.mp4"},
        {"clip.flv", ".avi", "clip.mp4"},
        {"clip.flv", "holiday.MP4", "holiday.mp4"},
        {"clip.flv", " holiday", "clip.mp4"},
        {"clip.flv", "a/b", "a_b.mp4"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, so a name stored by the case before cannot clash
        // with the next one. All the cases use the same source.
        control<QPushButton>("clearBtn")->click();
        add({QString::fromUtf8(c.source)});
        rename(0, QString::fromUtf8(c.typed));
        EXPECT_FALSE(window->nameEditor().isEditing());
        EXPECT_EQ(cell(0), QString::fromUtf8(c.expected)) << c.typed;
        EXPECT_EQ(job(0).OutputPath.text(), out(QString::fromUtf8(c.expected))) << c.typed;
    }
    EXPECT_TRUE(prompter.shown.empty());

    // Emptied, or only blanks: the job keeps the name it had, and its cell shows it.
    rename(0, QStringLiteral("holiday"));
    for (const char* emptied : {"", "   "}) {
        rename(0, QString::fromLatin1(emptied));
        // The row still comes from clip.flv, so falling back to the source name, as ".avi" does
        // above, would give clip.mp4. Finding holiday.mp4 shows that an emptied editor keeps the
        // stored name instead.
        EXPECT_EQ(cell(0), QStringLiteral("holiday.mp4")) << '"' << emptied << '"';
        EXPECT_EQ(job(0).OutputPath.text(), out(QStringLiteral("holiday.mp4")));
    }
}

TEST_F(MainWindowChoices, AClashAsksAndNeverRewritesAFolder) {
    // The trash of this test's home only.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The variable belongs to the whole test process, so it is put back at the end. Use EXPECT and
    // not ASSERT in this body: an ASSERT that fails would return before the restore and leave
    // later tests with this home's path.
    qputenv("XDG_DATA_HOME", (services.home + QStringLiteral("/.local/share")).toLocal8Bit());
    add({QStringLiteral("clip.flv")});
    testfiles::writeAll(out(QStringLiteral("old.mp4")), "old");
    QDir().mkpath(out(QStringLiteral("folder.mp4")));

    rename(0, QStringLiteral("old")); // No
    EXPECT_EQ(cell(0), QStringLiteral("old(new).mp4"));
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("File exists,rewrite?")});
    // The box names the file, and Return answers No.
    EXPECT_EQ(prompter.details(QStringLiteral("confirm")),
              QStringList{out(QStringLiteral("old.mp4"))});
    EXPECT_EQ(prompter.shown.back().defaultButton, Prompter::Default::No);

    // Answers are queued before the step that asks. With none queued the prompter says No, which
    // is how the first rename ended as old(new).mp4.
    prompter.confirmAnswers.push_back(true);
    rename(0, QStringLiteral("old")); // Yes: the name kept, the old file whole until replaced
    EXPECT_EQ(cell(0), QStringLiteral("old.mp4"));
    EXPECT_EQ(testfiles::readAll(out(QStringLiteral("old.mp4"))), "old");
    // Yes does not touch the old file yet. Its path is kept in the record as the file to replace,
    // which is why its content can still be read whole here.
    EXPECT_EQ(window->jobs().record(0).ReplacePath, out(QStringLiteral("old.mp4")));

    prompter.confirmAnswers.push_back(true);
    rename(0, QStringLiteral("folder"));
    EXPECT_EQ(cell(0), QStringLiteral("folder(new).mp4"));
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("folder.mp4"))).isDir());
    // Still the two questions about old.mp4. A folder is never offered for rewriting: the name
    // gets "(new)" without asking, and the Yes queued for it stays unused.
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")).size(), 2);
    // A null value means that the variable was not set at all, so it is removed again. Writing it
    // back would leave it set to an empty string.
    if (oldData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldData);
    }
}

TEST_F(MainWindowChoices, AnEditIsStoredInItsOwnRowBeforeOtherCommands) {
    window->show();
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")});
    // Unlike rename(), this leaves the editor open with text not yet stored, so that the next
    // command has to deal with it.
    const auto type = [this](int row, const QString& text) {
        window->listviewMouseDown(Qt::LeftButton, cellCentre(row, JobListModel::DestinationColumn));
        editor()->setText(text);
        window->nameEditor().listEditChange(text);
    };

    // Pressing another row stores the edit first, in the row it was opened on.
    type(2, QStringLiteral("third"));
    window->listviewMouseDown(Qt::LeftButton, cellCentre(0, JobListModel::StatusColumn));
    EXPECT_EQ(job(2).OutputPath.text(), out(QStringLiteral("third.mp4")));
    EXPECT_EQ(cell(0), QStringLiteral("a.mp4"));

    // Move Up moves the selected row; the edit lands in the row it was opened on.
    type(1, QStringLiteral("second"));
    select({2});
    // The rows go from a, b, c to a, c, b. The editor was opened on b at row 1, and b ends at row
    // 2, so the stored name has to follow the job and not the row number. Row c takes its own
    // "third.mp4" up with it.
    window->mUpBtnClick();
    EXPECT_EQ(window->jobs().cell(1, JobListModel::SourceColumn), QStringLiteral("c.flv"));
    EXPECT_EQ(window->jobs().cell(2, JobListModel::SourceColumn), QStringLiteral("b.flv"));
    EXPECT_EQ(job(2).OutputPath.text(), out(QStringLiteral("second.mp4")));
    EXPECT_EQ(job(1).OutputPath.text(), out(QStringLiteral("third.mp4")));

    // Removing the edited row drops the edit: nothing is asked or written elsewhere.
    testfiles::writeAll(out(QStringLiteral("gone.mp4")), "x");
    // gone.mp4 already exists in the destination, so storing this edit would ask about rewriting
    // it. An empty list of questions therefore proves that the edit was dropped and not written to
    // the row that moved up into its place.
    type(0, QStringLiteral("gone"));
    select({0});
    window->delBtnClick();
    EXPECT_FALSE(window->nameEditor().isEditing());
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty());
    EXPECT_EQ(window->jobs().rowCount(), 2);
    EXPECT_EQ(job(0).OutputPath.text(), out(QStringLiteral("third.mp4")));
    EXPECT_EQ(job(1).OutputPath.text(), out(QStringLiteral("second.mp4")));

    // Clear while editing: nothing is stored.
    type(0, QStringLiteral("gone"));
    window->clearBtnClick();
    EXPECT_FALSE(window->nameEditor().isEditing());
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty());
}

TEST_F(MainWindowChoices, StatusShowsWithoutScrollingAndSourceFitsItsName) {
    window->show();
    add({QStringLiteral("a rather long source file name that cannot fit at all.flv")});
    auto* list = control<JobListView>("listview");
    QHeaderView* header = list->horizontalHeader();
    // The right edge of the Status column as seen in the viewport. As long as it is no greater
    // than the viewport's width, the column shows whole, however long the source name is.
    const int right = header->sectionViewportPosition(JobListModel::StatusColumn) +
                      header->sectionSize(JobListModel::StatusColumn);
    EXPECT_LE(right, list->viewport()->width());
    EXPECT_EQ(header->sectionSize(JobListModel::StatusColumn), 60);
    // A cut name shows whole as a hint.
    EXPECT_EQ(window->jobs().data(window->jobs().index(0, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("a rather long source file name that cannot fit at all.flv"));

    control<QPushButton>("clearBtn")->click();
    add({QStringLiteral("a medium length name.flv")});
    EXPECT_GE(header->sectionSize(JobListModel::SourceColumn),
              list->fontMetrics().horizontalAdvance(QStringLiteral("a medium length name.flv")));

    // The column follows the widest name as rows come, change and go.
    const auto sourceWidth = [&] {
        // Pending events are handled before the width is read, so a resize that waits for the
        // event loop is counted too.
        QCoreApplication::processEvents();
        return header->sectionSize(JobListModel::SourceColumn);
    };
    const auto fits = [&](const char* name) {
        return list->fontMetrics().horizontalAdvance(QString::fromLatin1(name));
    };
    // These become rows 1 and 2 under the medium name in row 0. Removing row 2 takes the widest
    // name away, and the column has to shrink, but no further than the medium name needs.
    add({QStringLiteral("short.flv"), QStringLiteral("a somewhat longer name.flv")});
    const int widest = sourceWidth();
    EXPECT_GE(widest, fits("a somewhat longer name.flv"));
    window->jobs().removeRowsAt({2});
    const int narrower = sourceWidth();
    EXPECT_LT(narrower, widest);
    EXPECT_GE(narrower, fits("a medium length name.flv"));
    window->jobs().setCell(1, JobListModel::SourceColumn,
                           QStringLiteral("a name that has grown much longer.flv"));
    EXPECT_GE(sourceWidth(), fits("a name that has grown much longer.flv"));
    // The wide name is replaced by a short one and the rows then change places. The medium name is
    // the widest again wherever its row stands, so the width must come from the names present and
    // not from an earlier maximum.
    window->jobs().setCell(1, JobListModel::SourceColumn, QStringLiteral("s.flv"));
    window->jobs().moveRow(0, 1);
    EXPECT_LT(sourceWidth(), fits("a name that has grown much longer.flv"));
    EXPECT_GE(sourceWidth(), fits("a medium length name.flv"));
}

TEST_F(MainWindowChoices, KeysOfTheWindow) {
    window->show();
    // Keyboard focus and window shortcuts work only in the active window, and show() does not make
    // it active at once on every platform.
    QApplication::setActiveWindow(window.get());
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv")});
    auto* list = control<JobListView>("listview");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->selection().selectedRows().size(), 2);

    select({1});
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(window->nameEditor().isEditing());
    EXPECT_EQ(window->nameEditor().editedRow(), 1);
    // Delete in the editor deletes text, not rows.
    QTest::keyClick(editor(), Qt::Key_Delete);
    EXPECT_EQ(window->jobs().rowCount(), 2);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(window->nameEditor().isEditing());

    select({0});
    // The list needs the focus back after the editor has had it, so that Delete now means the
    // selected row and not text.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(window->jobs().rowCount(), 1);

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompter.texts(QStringLiteral("files")).size(), 1);

    // Return on a disabled Start does nothing; Tab walks the window from top to bottom.
    auto* start = control<QToolButton>("startButton");
    // One job is left, which would keep Start enabled, so it is switched off by hand. The row
    // still reading Ready shows that no run began.
    start->setEnabled(false);
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(window->jobs().cell(0, JobListModel::StatusColumn), JobStatus::Ready);
    const std::pair<const char*, const char*> tabs[] = {{"helpBtn", "listview"},
                                                        {"clearBtn", "TrackBar1"},
                                                        {"shotDirButton", "profileBox"},
                                                        {"settingBtn", "pathdir"},
                                                        {"afterDoneBox", "filesAtOnceBox"},
                                                        {"filesAtOnceBox", "logBtn"},
                                                        {"logBtn", "startButton"}};
    for (const auto& [from, to] : tabs) {
        // nextInFocusChain() lists every widget of the window in a ring, including labels and
        // panels that take no focus, so those are passed over. Disabled and hidden widgets are not
        // skipped as a real Tab would skip them: the order is checked whatever their state.
        QWidget* next = control<QWidget>(from)->nextInFocusChain();
        while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, control<QWidget>(to)) << from;
    }
}

TEST_F(MainWindowChoices, TabLeavesTheListAndEveryFocusIsShown) {
    window->show();
    QApplication::setActiveWindow(window.get());
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv")});
    auto* list = control<JobListView>("listview");
    list->setFocus();
    list->setCurrentIndex(window->jobs().index(0, 0));
    // The arrows move within the list; Tab goes on to the next control.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // By default a QTableView uses Tab to go from cell to cell, which would hold the keyboard
    // inside the list. This fails if that default comes back.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("mUpBtn"));

    // Every control that takes the focus shows it, picture buttons and Start included.
    auto* ring = window->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    for (const char* name :
         {"addButton", "CropBtn", "listview", "mUpBtn", "previewBtn", "TrackBar1", "profileBox",
          "pathdir", "browseBtn", "afterDoneBox", "startButton"}) {
        // The local variable hides the fixture's helper of the same name, hence `this->`. The
        // widget is enabled first because a disabled one cannot take the focus.
        QWidget* control = this->control<QWidget>(name);
        control->setEnabled(true);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus()) << name;
        EXPECT_TRUE(ring->isVisible()) << name;
        const QRect shown(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(ring->geometry().contains(shown)) << name;
        // Together the two checks say that the ring goes round the control and stays close to it
        // on at least one side. A control of 100x20 at (10, 10) in a ring of 104x24 at (8, 8)
        // passes: it lies within the ring, but not within the ring shrunk by 4 on each side, 96x16
        // at (12, 12).
        EXPECT_FALSE(ring->geometry().adjusted(4, 4, -4, -4).contains(shown)) << name;
    }
}

TEST_F(MainWindowChoices, StartTakesATypedDestination) {
    window->show();
    add({QStringLiteral("a.flv")});
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    auto* pathdir = control<QLineEdit>("pathdir");
    pathdir->setText(elsewhere);
    // Has to come after setText(), which clears the modified flag. The job was added with the old
    // folder, so the start must both take the typed text and move the waiting job's path to it.
    pathdir->setModified(true); // typed, neither Enter nor leaving the box yet
    EXPECT_TRUE(testwindow::runToEnd(*window));
    EXPECT_EQ(job(0).OutputPath.text(), elsewhere + QStringLiteral("/a.mp4"));
    EXPECT_EQ(pathdir->text(), elsewhere);
}

TEST_F(MainWindowChoices, ADestinationTooLongForAnyNameIsRefused) {
    window->show();
    auto* pathdir = control<QLineEdit>("pathdir");
    QString deep = temp.path();
    // Each turn adds 201 characters, so the loop can overshoot by up to 200 and left() cuts the
    // path to exactly 4085. The parts are 200 long to stay below the usual limit of 255 for one
    // name, so that only the length of the whole path is at issue.
    while (deep.size() < 4085) {
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    }
    pathdir->setText(deep.left(4085));
    QTest::keyClick(pathdir, Qt::Key_Return);
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Destination folder is too long: no file name fits below "
                                         "it.\r\n\r\nPlease choose a shorter folder.")});
    EXPECT_NE(pathdir->text(), deep.left(4085));
}

TEST_F(MainWindowChoices, TheKeyboardStartsOnAddAndMovesThroughTheList) {
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(window->focusWidget(), control<QWidget>("addButton"));
    add({QStringLiteral("a.flv"), QStringLiteral("b.flv"), QStringLiteral("c.flv")});
    auto* list = control<JobListView>("listview");
    list->setFocus();
    auto* title = control<QLabel>("videoNamelabel");
    // selectedRows() gives the rows in the order of the selection's ranges, so they are sorted
    // before being compared with the table.
    const auto selected = [this] {
        QList<int> rows;
        for (const QModelIndex& index : window->selection().selectedRows()) {
            rows << index.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Each key moves the current row; the row reached shows in the preview as a press does.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QList<int> rows;
        const char* shown;
    } steps[] = {
        {Qt::Key_End, {}, {2}, "c.flv"},
        {Qt::Key_Home, {}, {0}, "a.flv"},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 1}, "b.flv"},
        {Qt::Key_End, Qt::ShiftModifier, {0, 1, 2}, "c.flv"},
        {Qt::Key_Up, {}, {1}, "b.flv"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(list, step.key, step.modifiers);
        EXPECT_EQ(selected(), step.rows) << step.shown;
        EXPECT_EQ(title->text(), QString::fromLatin1(step.shown));
        EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:00 / 00:00:10"));
    }

    // The log's key shows and hides it; Escape during a run asks, as a press on the picture
    // does, and No goes on converting.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(window->logFrm().isVisible());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window->logFrm().isVisible());
    QTest::qWait(50); // the log window's activation arrives
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty()) << "no run to stop";
    bool asked = false;
    // Runs during the first file's one-second sleep. Escape and Ctrl+Period each ask once, and no
    // answer is queued, so both get No. That gives two equal questions, and the last row ending as
    // Done shows that the run went on to its end.
    QTimer::singleShot(300, window.get(), [&] {
        EXPECT_FALSE(control<QToolButton>("startButton")->toolTip().isEmpty());
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Period, Qt::ControlModifier);
        asked = true;
    });
    EXPECT_TRUE(testwindow::runToEnd(*window));
    EXPECT_TRUE(asked);
    EXPECT_EQ(
        prompter.texts(QStringLiteral("confirm")),
        (QStringList{QStringLiteral("Stop converting?"), QStringLiteral("Stop converting?")}));
    EXPECT_EQ(window->jobs().cell(2, JobListModel::StatusColumn), JobStatus::Done);
}

TEST_F(MainWindowChoices, TheAddDialogOpensWhereFilesWereLastChosen) {
    const QString home = services.home;
    const QString gone = temp.filePath(QStringLiteral("gone"));
    QDir().mkpath(gone);
    testfiles::writeAll(sources + QStringLiteral("/a.flv"), "flv");
    // One entry for each opening of the dialog, in order: a file, a cancel, and a file in the
    // folder that is deleted later. x.flv itself is never written; only its folder matters here.
    prompter.fileAnswers = {
        {sources + QStringLiteral("/a.flv")}, {}, {gone + QStringLiteral("/x.flv")}};
    window->addButtonClick();
    ASSERT_TRUE(waitUntil([this] { return !window->addingUnderWay(); }));
    window->addButtonClick(); // cancelled: the folder stays
    // Kept across a restart.
    window = std::make_unique<TForm1>(services);
    window->addButtonClick();
    ASSERT_TRUE(waitUntil([this] { return !window->addingUnderWay(); }));
    QDir(gone).removeRecursively();
    // The new window is built before the assignment destroys the old one, so the folder has to be
    // stored by the time the dialog's choice is handled, not when the window closes.
    window = std::make_unique<TForm1>(services);
    window->addButtonClick();
    // The folders in which the four dialogs opened. The last is home and not `sources`, which
    // shows that `gone` had replaced `sources` as the remembered folder and was given up because
    // it no longer exists.
    EXPECT_EQ(prompter.details(QStringLiteral("files")),
              (QStringList{home, sources, sources, home}));
}

} // namespace
