/*
 * Drives the main window through its named controls and public calls, and checks the results in
 * the job list, the labels, the files on disk and the records kept by a fake prompter and a fake
 * process killer. Where a transcoder is needed, a small shell script takes its place in the
 * program folder, and its sleep sets how long a probe or a job lasts. Runs are started with
 * runToEnd, so whatever must happen during one is set up beforehand in timers that fire while it
 * waits. The prompter and the killer keep adding to their records, so tests clear them between
 * steps that must be told apart.
 */
#include "app/mainfrm.h"
#include "convert/log_frm.h"
#include "dest/destination_history.h"
#include "dest/folder_opener.h"
#include "fake_prompter.h"
#include "jobs/add_progress.h"
#include "jobs/job_list_view.h"
#include "media_fixtures.h"
#include "preview/preview_controller.h"
#include "proc/process_killer.h"
#include "records/job_list_model.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "qt_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "main_window_fixture.h"
#include "profiles/profile_store.h"

using MainWindow = testwindow::MainWindow;

TEST_F(MainWindow, OpensAsABorderlessFixedWindowWithItsControls) {
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(795, 562));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pos(), QPoint(249, 113));

    EXPECT_EQ(control<QLabel>("appLabel")->text(), QStringLiteral("Movaro"));
    EXPECT_EQ(control<QLabel>("progressEdit")->text(), QStringLiteral("Please   add   file(s)"));
    const std::pair<const char*, const char*> captions[] = {{"mUpBtn", "  Move Up"},
                                                            {"mDownBtn", "    MoveDown"},
                                                            {"delBtn", "     Remove"},
                                                            {"clearBtn", "Clear"}};
    for (const auto& [name, caption] : captions) {
        EXPECT_EQ(control<QPushButton>(name)->text(), QString::fromLatin1(caption));
        EXPECT_TRUE(control<QPushButton>(name)->isEnabled());
    }
    auto* list = control<JobListView>("listview");
    // The window has not been shown yet, so isVisible would be false for every child. isHidden is
    // true only for a widget that is itself hidden.
    EXPECT_TRUE(list->isHidden());
    QStringList headers;
    for (int c = 0; c < window->jobs().columnCount(); ++c) {
        headers << window->jobs().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Source"), QStringLiteral("File Size"),
                                    QStringLiteral("Duration"), QStringLiteral("Destination"),
                                    QStringLiteral("Status")}));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(JobListModel::DestinationColumn), 120);
    EXPECT_FALSE(control<QToolButton>("startButton")->isEnabled());
    EXPECT_TRUE(control<QToolButton>("addButton")->isEnabled());
    // The caption is a child of its button, so its position counts from the button's corner; the
    // caption test further down relies on that.
    EXPECT_EQ(control<QLabel>("addLabel")->parentWidget(), control<QToolButton>("addButton"));
}

TEST_F(MainWindow, BuildsTheWorkingFoldersBelowHome) {
    EXPECT_FALSE(window->startupFailed());
    const WorkingFolders& f = window->folders();
    EXPECT_EQ(f.UserDataDir, services.home + QStringLiteral("/Documents/TOVU/Movaro"));
    EXPECT_TRUE(QFileInfo(f.ProfileDir).isDir());
    EXPECT_EQ(f.ConfigIni, services.exeDir + QStringLiteral("/Config/config.ini"));
    // The destination starts as a folder below home, not as the data folder checked above.
    EXPECT_EQ(control<QLineEdit>("pathdir")->text(), services.home + QStringLiteral("/TOVU"));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(MainWindow, CloseKillsTheToolsInOrderAndSparesNothingElse) {
    window->show();
    window->closeBtnClick();
    // Never another instance of the application.
    EXPECT_EQ(killer.killed, (QStringList{QStringLiteral("Quodec"), QStringLiteral("Vuplay")}));
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty());
    // Cleared so that the next check sees only the kills made by the destructor, which come in the
    // opposite order to those of the close.
    killer.killed.clear();
    window.reset(); // destruction ends what is left, player first
    EXPECT_EQ(killer.killed, (QStringList{QStringLiteral("Vuplay"), QStringLiteral("Quodec")}));
}

// The close button is pressed twice within one run. The first question finds no queued answer and
// counts as No, so the job and the window stay; the second finds a Yes and ends both.
TEST_F(MainWindow, CloseDuringAConversionAsksFirst) {
    // A transcoder that never finishes keeps the job converting.
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "echo 'Duration: 00:00:10.00'\nexec sleep 30");
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"), temp.path());
    window->jobs().record(0).VideoSize = QStringLiteral("320*240");
    window->jobs().record(0).Width = 320;
    window->jobs().record(0).Height = 240;
    window->show();

    bool convertingSeen = false;
    QTimer::singleShot(200, window.get(), [&] {
        // Noted here and checked after the run, because by then JobDone is true whether or not the
        // job was ever under way.
        convertingSeen = !window->JobDone();
        window->closeBtnClick(); // answered No
        EXPECT_TRUE(killer.killed.isEmpty());
        EXPECT_TRUE(window->isVisible());
        // Queued only after the first close, which would otherwise have used up this Yes.
        prompter.confirmAnswers.push_back(true);
        window->closeBtnClick();
    });
    // The script would sleep for 30 seconds, so a run that ignored the Yes is reported after 10.
    // This only records the failure; it does not stop the run.
    QTimer::singleShot(10000, window.get(), [] { ADD_FAILURE() << "the run never ended"; });
    EXPECT_TRUE(testwindow::runToEnd(*window));

    EXPECT_TRUE(convertingSeen) << window->logFrm().lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")).size(), 2);
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")).first(),
              QStringLiteral("The current conversion will fail if you exit Movaro "
                             "now.\r\n\r\nDo you want to continue?"));
    EXPECT_TRUE(window->JobDone());
    // The window stopped its own transcoder; by name it only looks for strays.
    EXPECT_EQ(killer.killed, (QStringList{QStringLiteral("Quodec"), QStringLiteral("Vuplay")}));
    EXPECT_FALSE(window->isVisible());
}

// The start button is disabled during a run, yet a press on it must still ask whether to stop.
// Stopping leaves the window open and kills nothing by name, unlike a close.
TEST_F(MainWindow, PressingTheStartPictureDuringAJobOffersToStop) {
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "echo 'Duration: 00:00:10.00'\nexec sleep 30");
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"), temp.path());
    addRow(QStringLiteral("b.flv"), QStringLiteral("00:00:10"), temp.path());
    for (int row : {0, 1}) {
        window->jobs().record(row).VideoSize = QStringLiteral("320*240");
        window->jobs().record(row).Width = 320;
        window->jobs().record(row).Height = 240;
    }
    window->show();
    auto* start = control<QToolButton>("startButton");

    QString statusWhileAsked;
    QTimer::singleShot(200, window.get(), [&] {
        EXPECT_FALSE(start->isEnabled());
        // A mouse event is sent because click() does nothing on a disabled button.
        QTest::mouseClick(start, Qt::LeftButton); // answered No: the job goes on
        statusWhileAsked = window->jobs().cell(0, JobListModel::StatusColumn);
        EXPECT_FALSE(window->JobDone());
        prompter.confirmAnswers.push_back(true);
        QTest::mouseClick(start, Qt::LeftButton);
    });
    QTimer::singleShot(10000, window.get(), [] { ADD_FAILURE() << "the run never ended"; });
    EXPECT_TRUE(testwindow::runToEnd(*window));

    EXPECT_EQ(
        prompter.texts(QStringLiteral("confirm")),
        (QStringList{QStringLiteral("Stop converting?"), QStringLiteral("Stop converting?")}));
    // The script prints a duration but no progress, so the row is still at its first percentage
    // when the question comes.
    EXPECT_EQ(statusWhileAsked, QStringLiteral("0%"));
    EXPECT_TRUE(window->JobDone());
    // Neither row was converted; both wait for the next Start, which is enabled again.
    EXPECT_EQ(window->jobs().cell(0, JobListModel::StatusColumn), QStringLiteral("ready"));
    EXPECT_EQ(window->jobs().cell(1, JobListModel::StatusColumn), QStringLiteral("ready"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(killer.killed.isEmpty());
}

TEST_F(MainWindow, TheAddDialogOffersFlashVideoAndAllVideoFiles) {
    control<QToolButton>("addButton")->click(); // cancelled
    const QStringList filters = prompter.texts(QStringLiteral("files"));
    ASSERT_EQ(filters.size(), 1);
    // Two semicolons separate the filters in the string that Qt's file dialogs take, so the split
    // gives one entry for each line of the type list.
    EXPECT_EQ(filters.first().split(QStringLiteral(";;")),
              (QStringList{QStringLiteral("Flash Video Format(*.flv)"),
                           QStringLiteral("All video files (*.flv *.mp4 *.m4v *.mkv *.webm *.avi "
                                          "*.mov *.wmv *.mpg *.3gp *.ts)")}));
}

TEST_F(MainWindow, ListButtonsOnAnEmptyListChangeNothing) {
    // Calling click() here works because these buttons stay enabled on an empty list, so it is
    // their handlers that have to cope with having no row.
    for (const char* name : {"mUpBtn", "mDownBtn", "delBtn", "clearBtn"}) {
        control<QPushButton>(name)->click();
    }
    EXPECT_EQ(window->jobs().rowCount(), 0);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(control<QLabel>("videoNamelabel")->text(), QStringLiteral("Preview the source file"));
}

TEST_F(MainWindow, RemovingTheLastRowHidesTheListAndDisablesItsCommands) {
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:01:00"), services.home);
    addRow(QStringLiteral("b.flv"), QStringLiteral("00:02:00"), services.home);
    // The Rows flag widens the single index to the whole row.
    window->selection().select(window->jobs().index(0, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    control<QPushButton>("delBtn")->click();
    EXPECT_EQ(window->jobs().rowCount(), 1);
    EXPECT_TRUE(control<QToolButton>("startButton")->isEnabled());

    // Index 0 again: b.flv moved up when a.flv was removed, and the selection has to be made anew
    // for it.
    window->selection().select(window->jobs().index(0, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    control<QPushButton>("delBtn")->click();
    EXPECT_EQ(window->jobs().rowCount(), 0);
    // The window is not shown in this test, so the list's own hidden flag is checked. It flips
    // with the last row, together with the commands that need a job.
    EXPECT_TRUE(control<JobListView>("listview")->isHidden());
    EXPECT_FALSE(control<QToolButton>("startButton")->isEnabled());
    EXPECT_FALSE(control<QToolButton>("trimBtn")->isEnabled());
    EXPECT_FALSE(control<QToolButton>("previewBtn")->isEnabled());
    EXPECT_TRUE(control<QToolButton>("addButton")->isEnabled());
}

TEST_F(MainWindow, RowPressShowsTheJobInThePreviewSide) {
    window->show();
    const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxyz123.flv"); // 33 characters
    addRow(longName, QStringLiteral("00:03:25"), services.home + QStringLiteral("/Videos"));
    // One press has to fill the name, the time, the destination, the snapshot folder and the
    // slider from the same record, so all of them are checked after it.
    pressRow(0);
    EXPECT_TRUE(prompter.shown.empty());
    // 00:03:25 is 3 * 60 + 25 = 205 seconds. The slider below takes the same figure as its
    // maximum, so one step is one second.
    EXPECT_EQ(window->preview().PreviewLength, 205);
    EXPECT_EQ(window->preview().PreviewSource, QStringLiteral("/videos/") + longName);
    // A long name keeps its first four and last eight characters around three dots, so 33
    // characters become 4 + 3 + 8 = 15 and the extension stays readable.
    EXPECT_EQ(control<QLabel>("videoNamelabel")->text(), QStringLiteral("abcd...z123.flv"));
    EXPECT_EQ(control<QLabel>("pretimeLabel")->text(), QStringLiteral("00:00:00 / 00:03:25"));
    // The row was added with a folder without a final slash; the box and the snapshot folder both
    // show it with one.
    EXPECT_EQ(control<QLineEdit>("pathdir")->text(), services.home + QStringLiteral("/Videos/"));
    EXPECT_EQ(window->preview().SnapshotFolder, services.home + QStringLiteral("/Videos/"));
    auto* bar = control<QSlider>("TrackBar1");
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 205);
    EXPECT_TRUE(control<QToolButton>("previewBtn")->isEnabled());
    // Without its profile in the list the box shows none; the levels are read against the
    // defaults "1200 kbps" and "128 kbps".
    EXPECT_EQ(control<QComboBox>("profileBox")->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>("VQualityBtn")->currentText(), QStringLiteral("High"));
    EXPECT_EQ(control<QComboBox>("AQualityBtn")->currentText(), QStringLiteral("Normal"));
}

TEST_F(MainWindow, RowPressOnAnUnknownLengthReportsTheConversionError) {
    window->show();
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"),
           services.home + QStringLiteral("/A"));
    addRow(QStringLiteral("b.flv"), QStringLiteral("--:--:--"),
           services.home + QStringLiteral("/B"));
    // The good row goes first so that the failed press has something to leave in place. Row 1 has
    // another name and another folder, so even a partial update would show.
    pressRow(0);
    pressRow(1);
    EXPECT_EQ(prompter.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("'--:--:--' is not a valid integer value")});
    // The labels and the destination still show the first job.
    EXPECT_EQ(control<QLabel>("videoNamelabel")->text(), QStringLiteral("a.flv"));
    EXPECT_EQ(control<QLineEdit>("pathdir")->text(), services.home + QStringLiteral("/A/"));
}

TEST_F(MainWindow, DestinationHistorySurvivesARestart) {
    const QString folder = temp.filePath(QStringLiteral("Films"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto* pathdir = control<QLineEdit>("pathdir");
    window->show();
    // Focus events reach the widgets of the active window only. Without this, moving the focus
    // would not count as leaving the box, and the folder would not enter the history.
    QApplication::setActiveWindow(window.get());
    pathdir->setFocus();
    pathdir->setText(folder);
    control<QPushButton>("OpenBtn")->setFocus(); // leaving the box keeps an existing folder
    EXPECT_TRUE(window->history().entries().contains(folder));
    const QString iniFile = window->folders().DestinationIni;
    // The window is destroyed before the file is read, so anything its destructor writes is
    // already there.
    window.reset();

    QFile saved(iniFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The line ending is part of the match, so a longer path that merely begins with this folder
    // would not pass.
    EXPECT_TRUE(text.contains(folder.toUtf8() + "\r\n"));
    EXPECT_TRUE(text.contains(services.home.toUtf8() + "/TOVU\r\n"));

    window = std::make_unique<TForm1>(services);
    EXPECT_TRUE(window->history().entries().contains(folder));
    // A new window offers the built-in profiles with the first one chosen, whatever the window
    // before it showed.
    EXPECT_EQ(control<QComboBox>("profileBox")->count(), BuiltInProfile::Count);
    EXPECT_EQ(control<QComboBox>("profileBox")->currentIndex(), 0);
}

TEST_F(MainWindow, TheHistoryIsSavedBeforeAnyToolIsStopped) {
    // Stopping the tools can take seconds, in which a second signal may end the program.
    const QString folder = temp.filePath(QStringLiteral("Films"));
    ASSERT_TRUE(QDir().mkpath(folder));
    window->show();
    QApplication::setActiveWindow(window.get());
    auto* pathdir = control<QLineEdit>("pathdir");
    pathdir->setFocus();
    pathdir->setText(folder);
    control<QPushButton>("OpenBtn")->setFocus();
    const QString iniFile = window->folders().DestinationIni;
    QStringList savedAtKill;
    // The callback reads the file from disk at the moment of each kill, so it tells what would
    // survive if the program ended right there. Looking after the close could not tell which came
    // first.
    killer.onKill = [&](const QString& name) {
        savedAtKill << name + (testfiles::readAll(iniFile).contains(folder.toUtf8())
                                   ? QStringLiteral(": saved")
                                   : QStringLiteral(": not saved"));
    };
    window->closeBtnClick();
    ASSERT_FALSE(savedAtKill.isEmpty());
    // Only the first kill matters: a history saved by then was saved before all the others too.
    EXPECT_EQ(savedAtKill.first(), QStringLiteral("Quodec: saved"));
    // The callback refers to locals of this test, while the window outlives the test body and
    // kills the tools again when it is destroyed. Left in place, it would write to a list that no
    // longer exists.
    killer.onKill = {};
}

// Three files are added under each fault, and one message must come rather than one for each file.
// The last part then removes the fault and adds the same files to the same window.
TEST_F(MainWindow, AMissingTranscoderOrAnUnwritableDataFolderIsToldOnce) {
    const QString tool = services.exeDir + QStringLiteral("/Quodec");
    const QString dataDir = window->folders().UserDataDir;
    const QStringList three{temp.filePath(QStringLiteral("a.flv")),
                            temp.filePath(QStringLiteral("b.flv")),
                            temp.filePath(QStringLiteral("c.flv"))};
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QString says;
    };
    // The order matters. The first case relies on no transcoder having been written yet; the
    // second writes one, so that only the missing data folder is left to complain about.
    const Case cases[] = {
        {"no transcoder", [] {},
         QStringLiteral("Movaro cannot find its transcoder Quodec: there is no file ") + tool},
        {"data folder gone",
         [&] {
             QDir().mkpath(services.exeDir);
             testfiles::writeScript(tool, "echo 'Duration: 00:00:10.00'");
             QDir(dataDir).removeRecursively();
         },
         QStringLiteral("Movaro cannot write in its data folder ") + dataDir +
             QStringLiteral(": the folder does not exist.")},
    };
    for (const Case& c : cases) {
        c.spoil();
        prompter.shown.clear();
        // The three files do not exist at this point either, yet the one message names the tool or
        // the folder and not a file.
        testwindow::addAndWait(*window, three);
        const QStringList messages = prompter.texts(QStringLiteral("message"));
        ASSERT_EQ(prompter.shown.size(), 1u) << c.what;
        ASSERT_EQ(messages.size(), 1) << c.what;
        // Only the beginning is compared, which leaves the message free to go on after the cause.
        EXPECT_TRUE(messages.first().startsWith(c.says)) << messages.first().toStdString();
        EXPECT_EQ(window->jobs().rowCount(), 0) << c.what;
        EXPECT_FALSE(control<JobListView>("listview")->isVisible()) << c.what;
    }

    // Put right, the same files are probed and added, and the probe's output reaches the
    // session's log file in the data folder as well as the log window.
    ASSERT_TRUE(QDir().mkpath(dataDir));
    // The log file went with the folder that the second case removed, so the session log has to be
    // started again in the new one.
    window->logFrm().keepSessionLog(dataDir + QStringLiteral("/movaro.log"));
    for (const QString& file : three) {
        testfiles::writeAll(file, "flv");
    }
    prompter.shown.clear();
    testwindow::addAndWait(*window, three);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(window->jobs().rowCount(), 3);
    // The line breaks on both sides make sure that the probe's output stands in the log as a line
    // of its own.
    EXPECT_TRUE(testfiles::readAll(dataDir + QStringLiteral("/movaro.log"))
                    .contains("\nDuration: 00:00:10.00\n"));
}

TEST_F(MainWindow, ASessionLogIsKeptInTheDataFolder) {
    const QString log = window->folders().UserDataDir + QStringLiteral("/movaro.log");
    // Read while the window is still open, so the first line must reach the disk at once and not
    // when the session ends.
    EXPECT_TRUE(testfiles::readAll(log).startsWith("Movaro session started "));
    window.reset();
    window = std::make_unique<TForm1>(services); // the next start keeps one old copy
    EXPECT_TRUE(QFileInfo::exists(log + QStringLiteral(".1")));
}

// Each dialog runs an event loop of its own inside the handler that opened it. The test shows that
// the end of the first job is still handled there and that the second job starts from it.
TEST_F(MainWindow, ADialogOpenAcrossTheEndOfAJobDoesNotHoldTheNextOne) {
    QDir().mkpath(services.exeDir);
    // This script ends by itself after 0.4 seconds, so the dialog opened at 100 ms is up before
    // the first job is over.
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "echo 'Duration: 00:00:10.00'\nsleep 0.4\n"
                           "echo 'video:1kB global headers:0kB'");
    struct Case {
        const char* dialog;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"About", [this] { window->aboutBtnClick(); }},
        {"a message box",
         [this] {
             QMessageBox box(QMessageBox::Information, QStringLiteral("Movaro"),
                             QStringLiteral("held open"), QMessageBox::Ok, window.get());
             box.exec();
         }},
    };
    window->show();
    // One file at a time: the second job waits for the first one's end.
    auto* filesAtOnce = control<QComboBox>("filesAtOnceBox");
    filesAtOnce->setCurrentIndex(filesAtOnce->findText(QStringLiteral("1")));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit filesAtOnce->activated(filesAtOnce->currentIndex());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Both cases use the same window, so the two finished rows of the first are removed before
        // the next two are added.
        window->jobs().clear();
        for (const char* name : {"a.flv", "b.flv"}) {
            const int row =
                addRow(QString::fromLatin1(name), QStringLiteral("00:00:10"), temp.path());
            window->jobs().record(row).VideoSize = QStringLiteral("320*240");
            window->jobs().record(row).Width = 320;
            window->jobs().record(row).Height = 240;
        }
        QElapsedTimer clock;
        clock.start();
        // Minus one means not seen yet. The tests for a negative value below keep the first time
        // only, however often the cell changes again.
        qint64 firstEnded = -1;
        qint64 secondStarted = -1;
        bool startedUnderTheDialog = false;
        const QMetaObject::Connection statuses = QObject::connect(
            &window->jobs(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& at) {
                const QString status = window->jobs().cell(at.row(), JobListModel::StatusColumn);
                if (at.row() == 0 && status == JobStatus::Done && firstEnded < 0) {
                    firstEnded = clock.elapsed();
                }
                if (at.row() == 1 && status == JobStatus::Started && secondStarted < 0) {
                    secondStarted = clock.elapsed();
                    // This must be looked up at the very moment of the change, because the dialog
                    // is closed soon afterwards and would be gone by the end of the run.
                    startedUnderTheDialog = QApplication::activeModalWidget() != nullptr;
                }
            });
        // The dialog opens during the first job and is closed once the second has started.
        QTimer::singleShot(100, window.get(), c.open);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The dialog is closed only after the second job has started. A dialog that held that
            // job back would therefore stay open instead of being closed in time to hide the
            // fault.
            if (secondStarted >= 0 && QApplication::activeModalWidget() != nullptr) {
                QApplication::activeModalWidget()->close();
            }
        });
        closer.start(50);
        EXPECT_TRUE(testwindow::runToEnd(*window));
        // The lambda refers to variables of this pass and is tied to the job list, which lives on,
        // so it is disconnected before they go out of scope.
        QObject::disconnect(statuses);

        // Both moments must have been seen, or the comparison under the dialog would have nothing
        // to rest on.
        ASSERT_GE(firstEnded, 0);
        ASSERT_GE(secondStarted, 0);
        // The dialog held nothing: the next job started while it was still open. How soon
        // after the previous end is a figure of build/bench/batch_bench, not a test.
        EXPECT_TRUE(startedUnderTheDialog) << firstEnded << " " << secondStarted;
        EXPECT_EQ(window->jobs().cell(1, JobListModel::StatusColumn), JobStatus::Done);
    }
}

// The same situation as a close during a conversion, but with no question asked: whoever sends a
// signal cannot answer one.
TEST_F(MainWindow, ASignalClosesWithoutAsking) {
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "echo 'Duration: 00:00:10.00'\nexec sleep 30");
    addRow(QStringLiteral("a.flv"), QStringLiteral("00:00:10"), temp.path());
    window->jobs().record(0).VideoSize = QStringLiteral("320*240");
    window->jobs().record(0).Width = 320;
    window->jobs().record(0).Height = 240;
    window->show();
    bool quitRequested = false;
    QObject::connect(window.get(), &TForm1::quitRequested, [&] { quitRequested = true; });

    bool convertingSeen = false;
    QTimer::singleShot(200, window.get(), [&] {
        convertingSeen = !window->JobDone();
        window->terminationRequested();
        // Each tool appears just once in the killer's list below, so this call must not start a
        // second round of kills.
        window->terminationRequested(); // a second signal while closing changes nothing
    });
    QTimer::singleShot(10000, window.get(), [] { ADD_FAILURE() << "the run never ended"; });
    EXPECT_TRUE(testwindow::runToEnd(*window));

    EXPECT_TRUE(convertingSeen);
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty());
    EXPECT_TRUE(window->JobDone());
    // The window stopped its own transcoder; by name it only looks for strays.
    EXPECT_EQ(killer.killed, (QStringList{QStringLiteral("Quodec"), QStringLiteral("Vuplay")}));
    EXPECT_TRUE(quitRequested);
    EXPECT_FALSE(window->isVisible());
}

// Four files come in three drops: a.flv, then b.flv and c.flv together, then d.flv. All must end
// up in one adding, in the order in which they were dropped.
TEST_F(MainWindow, FilesGivenDuringAnAddingJoinItAndTheDropReturnsAtOnce) {
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "sleep 0.3\necho 'Duration: 00:00:10.00'");
    QStringList files;
    for (const char* name : {"a.flv", "b.flv", "c.flv", "d.flv"}) {
        files << temp.filePath(QString::fromLatin1(name));
        testfiles::writeAll(files.last(), "media");
    }
    window->show();
    window->filesDropped(files.mid(0, 1));
    // The probe takes at least 0.3 seconds. An adding still under way here shows that the drop
    // returned without waiting for it.
    EXPECT_TRUE(window->addingUnderWay()); // the probe has not answered yet
    window->filesDropped(files.mid(1, 2));
    window->filesDropped(files.mid(3));
    // With no files of its own, this call only waits for the adding already under way.
    ASSERT_TRUE(testwindow::addAndWait(*window, {}));

    QStringList added;
    for (int row = 0; row < window->jobs().rowCount(); ++row) {
        added << window->jobs().cell(row, JobListModel::SourceColumn);
    }
    EXPECT_EQ(added, (QStringList{"a.flv", "b.flv", "c.flv", "d.flv"}));
    EXPECT_TRUE(prompter.shown.empty());
}

// Between the start of an adding and its dialog nothing modal covers the window, so the list has
// to refuse changes by other means.
TEST_F(MainWindow, TheListCannotBeChangedWhileAShortAddingHasNoDialogYet) {
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                           "sleep 0.5\necho 'Duration: 00:00:10.00'");
    addRow(QStringLiteral("old.flv"), QStringLiteral("00:00:10"), temp.path());
    const QString added = temp.filePath(QStringLiteral("new.flv"));
    testfiles::writeAll(added, "media");
    window->show();
    window->addFiles({added});
    // Sent while the probe is still sleeping. If the click got through, old.flv would be gone and
    // one row would be left at the end instead of two.
    QTest::mouseClick(control<QPushButton>("clearBtn"), Qt::LeftButton);
    QTest::keyClick(control<JobListView>("listview"), Qt::Key_Delete);
    ASSERT_TRUE(testwindow::addAndWait(*window, {}));
    ASSERT_EQ(window->jobs().rowCount(), 2);
    EXPECT_EQ(window->jobs().cell(1, JobListModel::SourceColumn), QStringLiteral("new.flv"));
    // Once the adding is over, the window answers again.
    QTest::mouseClick(control<QPushButton>("clearBtn"), Qt::LeftButton);
    EXPECT_EQ(window->jobs().rowCount(), 0);
}

TEST_F(MainWindow, AStuckProbeShowsTheProgressDialogWhoseCancelEndsTheAdding) {
    QDir().mkpath(services.exeDir);
    testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"), "exec sleep 30");
    const QString stuck = temp.filePath(QStringLiteral("stuck.flv"));
    testfiles::writeAll(stuck, "media");
    window->show();

    QString label;
    QString barText;
    bool shown = false;
    // The look comes half a second after the dialog is due, which leaves a slow machine some room.
    QTimer::singleShot(AddProgress::ShowAfterMs + 500, window.get(), [&] {
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("addProgress"));
        // A failed ASSERT inside the lambda leaves only the lambda. Cancel is then never pressed,
        // and the timer below reports the adding that goes on.
        ASSERT_NE(dialog, nullptr);
        shown = dialog->isVisible();
        label = dialog->labelText();
        auto* bar = dialog->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        barText = bar->text();
        // Searched by type alone, which is enough for a progress dialog whose only push button is
        // Cancel.
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    QTimer::singleShot(20000, window.get(), [] { ADD_FAILURE() << "the adding never ended"; });
    testwindow::addAndWait(*window, {stuck});

    EXPECT_TRUE(shown);
    EXPECT_EQ(label, QStringLiteral("Probing file 1 of 1:\nstuck.flv"));
    EXPECT_EQ(barText, QStringLiteral("1 of 1")); // the bar counts what the label counts
    EXPECT_EQ(window->jobs().rowCount(), 0);
    // An empty record means that the cancel itself brings up no message either.
    EXPECT_TRUE(prompter.shown.empty()) << "cancelled before the probe's time limit";
    EXPECT_TRUE(control<JobListView>("listview")->isHidden());
}

namespace {

// The window with its shipped skin (style sheet and pictures), as the user sees it.
class MainWindowLook : public MainWindow {
protected:
    // Points the window at the real program folder, where the skin is, in place of the one to
    // which the other tests write their scripts.
    void prepare() override { services.exeDir = fixtures::exeDir(); }
};

// Measures the text as a single line in the widget's own font, so the result is right only once
// the style sheet has set that font.
int textWidth(const QWidget& widget, const QString& text) {
    return QFontMetrics(widget.font()).horizontalAdvance(text);
}

} // namespace

TEST_F(MainWindowLook, EveryCaptionFitsItsPlace) {
    window->show();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Qt applies a style sheet's font when a widget is polished, which may not have happened
        // yet for one that has not been painted. Measuring before that would use the wrong font.
        widget->ensurePolished();
    }
    // A label's text ends before the control that follows it on its row.
    const std::pair<const char*, const char*> rows[] = {{"Label10", "profileBox"},
                                                        {"Label1", "VQualityBtn"},
                                                        {"Label2", "AQualityBtn"},
                                                        {"Label13", "pathdir"},
                                                        {"Label14", "afterDoneBox"}};
    for (const auto& [name, next] : rows) {
        auto* label = control<QLabel>(name);
        // The end is worked out from the text and not from the label's width, since a label can be
        // wider or narrower than what it says. Comparing it with the neighbour's x needs both to
        // have the same parent.
        const int textEnd = label->x() + textWidth(*label, label->text());
        EXPECT_LE(textEnd + 2, control<QWidget>(next)->x()) << name;
    }
    // The picture buttons' captions inside their buttons.
    const std::pair<const char*, const char*> pictures[] = {
        {"addLabel", "addButton"},    {"trimLabel", "trimBtn"},   {"cropLabel", "CropBtn"},
        {"effectLabel", "effectBtn"}, {"aboutLabel", "aboutBtn"}, {"helpLabel", "helpBtn"}};
    for (const auto& [name, button] : pictures) {
        auto* label = control<QLabel>(name);
        // These labels are placed inside their buttons, so x counts from the button's left edge
        // and the sum can be compared with its width directly.
        EXPECT_LE(label->x() + textWidth(*label, label->text()), control<QWidget>(button)->width())
            << name;
    }
    // Push buttons: the text and a little room on either side.
    for (const char* name : {"mUpBtn", "mDownBtn", "delBtn", "clearBtn", "browseBtn", "OpenBtn"}) {
        auto* button = control<QPushButton>(name);
        // Eight pixels are four on either side. The leading spaces in captions such as the one for
        // moving down are measured as text.
        EXPECT_LE(textWidth(*button, button->text()) + 8, button->width()) << name;
    }
    // Every item of the small drop-down lists fits the box's text field.
    for (const char* name : {"VQualityBtn", "AQualityBtn", "afterDoneBox", "filesAtOnceBox"}) {
        auto* box = control<QComboBox>(name);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        // The style is asked for the text field because the arrow takes part of the box, so the
        // box's full width would let through items that are cut off.
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        // The longest item need not be the current one, so every item is measured.
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_LE(textWidth(*box, box->itemText(i)), field.width())
                << name << ": " << box->itemText(i).toStdString();
        }
    }
}

TEST_F(MainWindowLook, EveryDisabledPictureIsFaint) {
    // Summed opacity of a picture: a faint copy keeps a small part of its normal one.
    const auto ink = [](const QPixmap& pixmap) {
        // Converted to one known format so that each pixel carries its alpha in the same way. Ten
        // fully opaque pixels sum to 10 * 255 = 2550, and transparent ones add nothing.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qAlpha(image.pixel(x, y));
            }
        }
        return sum;
    };
    for (const char* name :
         {"addButton", "trimBtn", "CropBtn", "effectBtn", "aboutBtn", "helpBtn", "previewBtn",
          "stopBtn", "snapshotBtn", "shotDirButton", "settingBtn"}) {
        auto* button = control<QToolButton>(name);
        // An icon can hold separate pictures for ordinary and for high-density screens, so a
        // disabled copy that is right at one ratio says nothing about the other.
        for (const qreal ratio : {1.0, 2.0}) {
            const qint64 normal = ink(button->icon().pixmap(button->iconSize(), ratio));
            const qint64 disabled =
                ink(button->icon().pixmap(button->iconSize(), ratio, QIcon::Disabled));
            // An empty normal picture would make the comparison below 0 <= 0 and pass, so a
            // missing picture has to fail here.
            ASSERT_GT(normal, 0) << name;
            // The disabled picture may keep at most 40 percent of the normal one's ink: with 10000
            // for the normal one, up to 4000 passes. Multiplying both sides keeps the comparison
            // in whole numbers.
            EXPECT_LE(disabled * 10, normal * 4) << name << " at " << ratio;
        }
    }
}
