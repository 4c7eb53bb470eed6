/*
 * Drives a DestinationController through a real line edit, job list, selection and history, with
 * fakes in place of the dialogs and the file manager. A test puts text in the box and then presses
 * Enter, moves the focus, clicks or calls a button handler; the outcome is read from the box, the
 * jobs' output paths, the history and the disk. A click or keyboard focus stores the text that a
 * later refusal puts back. Enter moves jobs without adding to the history, leaving the box adds to
 * the history, and Browse does both.
 */
#include "dest/destination_controller.h"
#include "dest/destination_history.h"
#include "dest/folder_opener.h"
#include "fake_prompter.h"
#include "records/job_list_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixed first part of a refusal; the tests add a blank line and the reason to it.
const QString InvalidFolder =
    QStringLiteral("Destination folder is not valid.\r\n\r\nPlease input another folder.");
// An absolute path whose very first folder is absent, which is refused outright instead of being
// offered for creation.
const QString MissingTop = QStringLiteral("/no-such-movaro-top/Films");

// Records the folders it is asked to show and answers with opens, so a test can act out a desktop
// without a file manager and nothing is launched.
class FakeFolderOpener final : public FolderOpener {
public:
    bool openFolder(const QString& folder) override {
        opened << folder;
        return opens;
    }
    QStringList opened;
    bool opens = true;
};

// Members are destroyed in reverse order, so controller_, declared last, goes before the box,
// models and fakes it was given. It sits in a unique_ptr so that a test can also end it early
// while the box lives on.
class DestinationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(userDataDir_));
        pathdir_.setObjectName(QStringLiteral("pathdir"));
        pathdir_.setText(QStringLiteral("/start"));
        controller_ = std::make_unique<DestinationController>(
            pathdir_, prompter_, history_, userDataDir_, jobs_, selection_, opener_);
        // Without the filter, the key and focus events the tests send to the box would not reach
        // the controller.
        controller_->installEventFilter();
    }

    // The folder /old is never a target, so a path that still starts with it proves that the job
    // was not moved. The record passes into the model's ownership.
    void addJob(const QString& outputName) {
        auto record = std::make_unique<TStartRecord>();
        record->OutputPath = QStringLiteral("/old/") + outputName;
        jobs_.appendRow(
            {QStringLiteral("clip.flv"), QString(), QString(), outputName, QStringLiteral("ready")},
            std::move(record));
    }
    QString outputPath(int row) const { return jobs_.record(row).OutputPath; }

    // What a click on the box leaves behind: the folder to put back after a refusal.
    void clickWith(const QString& text) {
        pathdir_.setText(text);
        // The text must be set first, because the controller remembers what the box holds at the
        // moment of the release.
        controller_->pathdirMouseUp();
    }
    void pressEnter() { QTest::keyClick(&pathdir_, Qt::Key_Return); }
    // The event goes straight to the box and is handled before the call returns, so no visible
    // window or real focus is needed. The reason matters, as the controller treats some kinds of
    // focus change differently.
    void sendFocus(QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(&pathdir_, &event);
    }

    QTemporaryDir dir_;
    const QString userDataDir_ = dir_.path() + QStringLiteral("/Documents/TOVU/Movaro");
    QLineEdit pathdir_;
    FakePrompter prompter_;
    DestinationHistory history_;
    JobListModel jobs_;
    // The selection model is bound to jobs_, which therefore has to be declared before it.
    QItemSelectionModel selection_{&jobs_};
    FakeFolderOpener opener_;
    std::unique_ptr<DestinationController> controller_;
};

TEST_F(DestinationControllerTest, EnterOnABareNameOffersAFolderBelowUserDataDir) {
    addJob(QStringLiteral("clip.mp4"));
    clickWith(QStringLiteral("/start"));
    pathdir_.setText(QStringLiteral("Videos"));
    // Answers are queued before the key press, since the dialogs run inside pressEnter and take
    // them from there.
    prompter_.confirmAnswers.push_back(true);
    pressEnter();

    const QString videos = userDataDir_ + QStringLiteral("/Videos");
    EXPECT_EQ(prompter_.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Create a new folder? ")});
    EXPECT_EQ(pathdir_.text(), videos);
    EXPECT_TRUE(QFileInfo(videos).isDir());
    // The only row, though not selected, is the target job and moves there.
    EXPECT_EQ(outputPath(0), videos + QStringLiteral("/clip.mp4"));
    EXPECT_TRUE(selection_.isRowSelected(0, {}));
    // Enter does not touch the history.
    EXPECT_TRUE(history_.entries().isEmpty());
}

TEST_F(DestinationControllerTest, DecliningTheNewFolderPutsBackTheClickedText) {
    addJob(QStringLiteral("clip.mp4"));
    clickWith(QStringLiteral("/start"));
    pathdir_.setText(dir_.path() + QStringLiteral("/New"));
    pressEnter(); // the fake answers No
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/start"));
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/New")));
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/clip.mp4"));
    // Saying No is not an invalid folder, so the folder dialog that follows a refusal must stay
    // away.
    EXPECT_TRUE(prompter_.texts(QStringLiteral("folder")).isEmpty());
}

// A refusal runs in a fixed order: the message, the old text put back, then the folder dialog. A
// folder picked there is treated like any browsed one, so it reaches the box, the history and the
// only job.
TEST_F(DestinationControllerTest, MissingTopLevelFolderIsRefusedAndBrowseOpens) {
    addJob(QStringLiteral("clip.mp4"));
    clickWith(QStringLiteral("/start"));
    pathdir_.setText(MissingTop);
    prompter_.folderAnswers.push_back(dir_.path());
    pressEnter();

    // The check is an ASSERT because the lines below index both entries.
    ASSERT_EQ(prompter_.shown.size(), 2u);
    EXPECT_EQ(prompter_.shown[0].kind, QStringLiteral("message"));
    // The reason names just the missing top-level folder, not the whole path that was typed.
    EXPECT_EQ(prompter_.shown[0].text,
              InvalidFolder + QStringLiteral("\r\n\r\n/no-such-movaro-top does not exist."));
    EXPECT_EQ(prompter_.shown[1].kind, QStringLiteral("folder"));
    EXPECT_EQ(prompter_.shown[1].title, QStringLiteral("Please select a folder:"));
    // The folder chosen in the dialog wins over the text put back.
    EXPECT_EQ(pathdir_.text(), dir_.path());
    EXPECT_EQ(history_.entries(), QStringList{dir_.path()});
    EXPECT_EQ(outputPath(0), dir_.path() + QStringLiteral("/clip.mp4"));
}

TEST_F(DestinationControllerTest, EnterMakesEveryMissingLevelAfterNamingTheFolder) {
    addJob(QStringLiteral("clip.mp4"));
    clickWith(QStringLiteral("/start"));
    const QString threeLevels = dir_.path() + QStringLiteral("/a/b/c");
    pathdir_.setText(threeLevels);
    prompter_.confirmAnswers.push_back(true);
    pressEnter();

    // One question covers all three missing levels, and its detail text shows the full path, so
    // the user sees what will be made before agreeing.
    EXPECT_EQ(prompter_.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Create a new folder? ")});
    EXPECT_EQ(prompter_.details(QStringLiteral("confirm")), QStringList{threeLevels});
    EXPECT_TRUE(QFileInfo(threeLevels).isDir());
    // Nothing refused, so no message and no folder dialog.
    EXPECT_EQ(prompter_.shown.size(), 1u);
    EXPECT_EQ(pathdir_.text(), threeLevels);
    EXPECT_EQ(outputPath(0), threeLevels + QStringLiteral("/clip.mp4"));
}

TEST_F(DestinationControllerTest, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
    // A file stands where a folder of the path should be.
    QFile blocker(dir_.path() + QStringLiteral("/a"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The reason names the exact obstacle: for /a/b/c it is the file /a, not the folder asked for.
    // In the last row /new can be made, but a name of 300 characters exceeds the usual limit of
    // 255, so the failure comes after one folder already exists.
    const struct {
        const char* what;
        QString folder;
        QString reason;
    } cases[] = {
        {"a file in the way", dir_.path() + QStringLiteral("/a/b/c"),
         dir_.path() + QStringLiteral("/a is a file, not a folder.")},
        {"the folder itself is a file", dir_.path() + QStringLiteral("/a"),
         dir_.path() + QStringLiteral("/a is a file, not a folder.")},
        {"a name too long for the file system",
         dir_.path() + QStringLiteral("/new/") + QString(300, QLatin1Char('x')),
         dir_.path() + QStringLiteral("/new/") + QString(300, QLatin1Char('x')) +
             QStringLiteral(" could not be made: File name too long.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompter is shared by the rows, so the last row's messages would otherwise be
        // counted again.
        prompter_.shown.clear();
        addJob(QStringLiteral("clip.mp4"));
        clickWith(QStringLiteral("/start"));
        pathdir_.setText(c.folder);
        prompter_.confirmAnswers.push_back(true);
        pressEnter(); // the folder dialog is cancelled

        EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
                  QStringList{InvalidFolder + QStringLiteral("\r\n\r\n") + c.reason});
        EXPECT_EQ(prompter_.texts(QStringLiteral("folder")).size(), 1);
        EXPECT_EQ(pathdir_.text(), QStringLiteral("/start"));
        EXPECT_EQ(outputPath(0), QStringLiteral("/old/clip.mp4"));
        // Each row needs a list of exactly one job, because a single job is the target without
        // being selected. With a second row left over, neither would be a target and the path
        // check would prove nothing.
        jobs_.clear();
    }
    // Folders made on the way to a refusal are taken away again.
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/new")));
}

// The target jobs are the selected rows, or the only row when there is just one. With three rows
// and no selection, Enter on a valid folder moves nothing and stays silent.
TEST_F(DestinationControllerTest, EnterMovesOnlyTheTargetJobs) {
    addJob(QStringLiteral("one.mp4"));
    addJob(QStringLiteral("two(new).mp4"));
    addJob(QStringLiteral("three.mp4"));

    // Several rows and none selected: no target, no message.
    pathdir_.setText(dir_.path());
    pressEnter();
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/one.mp4"));
    EXPECT_TRUE(prompter_.shown.empty());

    // Select adds to what is already selected, so after both calls rows 1 and 2 are selected, each
    // across all its columns.
    selection_.select(jobs_.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection_.select(jobs_.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The trailing slash must not end up doubled in the output paths.
    pathdir_.setText(dir_.path() + QLatin1Char('/'));
    pressEnter();
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/one.mp4"));
    // The Destination cell is kept as it is: no "(new)" is added or dropped here.
    EXPECT_EQ(outputPath(1), dir_.path() + QStringLiteral("/two(new).mp4"));
    EXPECT_EQ(outputPath(2), dir_.path() + QStringLiteral("/three.mp4"));
    EXPECT_TRUE(history_.entries().isEmpty());
}

// Row 1 is moved because it waits for room, row 2 because it is selected, and row 0 is neither and
// stays. The move also clears the waiting mark on row 1.
TEST_F(DestinationControllerTest, ANewFolderReachesTheJobsThatWaitForRoomSelectedOrNot) {
    addJob(QStringLiteral("one.mp4"));
    addJob(QStringLiteral("full.mp4"));
    addJob(QStringLiteral("three.mp4"));
    jobs_.setWaitsForRoom(1, true);
    selection_.select(jobs_.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pathdir_.setText(dir_.path());
    pressEnter();
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/one.mp4"));
    EXPECT_EQ(outputPath(1), dir_.path() + QStringLiteral("/full.mp4"));
    EXPECT_EQ(outputPath(2), dir_.path() + QStringLiteral("/three.mp4"));
    EXPECT_FALSE(jobs_.waitsForRoom(1));
}

// All three rows are selected, so only their state can hold the first two back. Being converted is
// a flag on the row, while being finished is read from the status cell.
TEST_F(DestinationControllerTest, ConvertingAndFinishedJobsKeepTheirFolder) {
    addJob(QStringLiteral("converting.mp4"));
    addJob(QStringLiteral("done.mp4"));
    addJob(QStringLiteral("waiting.mp4"));
    jobs_.setConverting(0, true);
    jobs_.setCell(1, JobListModel::StatusColumn, JobStatus::Done);
    for (int row = 0; row < 3; ++row) {
        selection_.select(jobs_.index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    pathdir_.setText(dir_.path());
    pressEnter();
    // Browse moves jobs as well, so it has to respect the same exceptions as Enter.
    prompter_.folderAnswers.push_back(dir_.path());
    controller_->browseBtnClick();
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/converting.mp4"));
    EXPECT_EQ(outputPath(1), QStringLiteral("/old/done.mp4"));
    EXPECT_EQ(outputPath(2), dir_.path() + QStringLiteral("/waiting.mp4"));
}

TEST_F(DestinationControllerTest, EnterOnAnEmptyBoxMeansUserDataDir) {
    addJob(QStringLiteral("clip.mp4"));
    pathdir_.clear();
    pressEnter();
    // The box shows the folder with a slash at the end, yet the job's path below has a single one.
    // The folder exists since SetUp, so there is nothing to ask.
    EXPECT_EQ(pathdir_.text(), userDataDir_ + QLatin1Char('/'));
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_EQ(outputPath(0), userDataDir_ + QStringLiteral("/clip.mp4"));
}

TEST_F(DestinationControllerTest, BrowseOnTheRootGivesNoDoubledSlash) {
    addJob(QStringLiteral("clip.mp4"));
    prompter_.folderAnswers.push_back(QStringLiteral("/"));
    controller_->browseBtnClick();
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/"));
    // The root is itself a slash, so adding another before the file name would give "//clip.mp4".
    EXPECT_EQ(outputPath(0), QStringLiteral("/clip.mp4"));
    EXPECT_EQ(history_.entries(), QStringList{QStringLiteral("/")});
}

// With no answer queued, the fake dialog counts as cancelled. The second call returns a folder
// that does not exist, so the dialog's answer is checked too and not taken as it comes.
TEST_F(DestinationControllerTest, BrowseCancelledOrNotAFolderChangesNothing) {
    addJob(QStringLiteral("clip.mp4"));
    controller_->browseBtnClick(); // cancelled
    prompter_.folderAnswers.push_back(MissingTop);
    controller_->browseBtnClick();
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/start"));
    EXPECT_EQ(outputPath(0), QStringLiteral("/old/clip.mp4"));
    EXPECT_TRUE(history_.entries().isEmpty());
}

TEST_F(DestinationControllerTest, LeavingTheBoxKeepsOnlyExistingFolders) {
    clickWith(QStringLiteral("/start"));
    pathdir_.setText(dir_.path());
    sendFocus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(history_.entries(), QStringList{dir_.path()});

    // A relative text is looked for below UserDataDir.
    ASSERT_TRUE(QDir(userDataDir_).mkdir(QStringLiteral("Clips")));
    pathdir_.setText(QStringLiteral("Clips"));
    sendFocus(QEvent::FocusOut, Qt::MouseFocusReason);
    // The history keeps the text as typed, although the check for existence used the full path
    // below the user data folder.
    EXPECT_TRUE(history_.entries().contains(QStringLiteral("Clips")));

    // The two good folders entered since the click did not replace the text to put back: leaving
    // the box never renews it, so /start returns. The refused text also stays out of the history.
    pathdir_.setText(MissingTop);
    sendFocus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/start"));
    EXPECT_EQ(history_.entries().size(), 2);
}

// Qt reports a lost focus when another window or a popup takes over as well. Checking the text
// then would replace what the user is still typing, so these two reasons are ignored.
TEST_F(DestinationControllerTest, ABoxOrDialogTakingTheFocusIsNotLeavingTheBox) {
    clickWith(QStringLiteral("/start"));
    pathdir_.setText(MissingTop);
    sendFocus(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    sendFocus(QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_EQ(pathdir_.text(), MissingTop);
    // The box holds the bad path at this point. Remembering it when the window becomes active
    // again would make a later refusal put back that same bad path.
    sendFocus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(controller_->restoreFolder(), QStringLiteral("/start"));
}

// Before any click or focus there is nothing to put back. Arriving by Tab stores the text just as
// a click does.
TEST_F(DestinationControllerTest, KeyboardFocusRemembersTheTextToPutBack) {
    EXPECT_TRUE(controller_->restoreFolder().isEmpty());
    pathdir_.setText(dir_.path());
    sendFocus(QEvent::FocusIn, Qt::TabFocusReason);
    pathdir_.setText(MissingTop);
    sendFocus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(pathdir_.text(), dir_.path());
}

TEST_F(DestinationControllerTest, MouseReleaseSelectsAllAndRemembersIt) {
    pathdir_.show();
    // A shown window is needed here, because this test sends a real press and release through the
    // box instead of calling the handler.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pathdir_, 5000));
    pathdir_.setText(QStringLiteral("/media/Movies"));
    QTest::mouseClick(&pathdir_, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The press on its own places the cursor and drops any selection, so the whole text can only
    // be selected on the release.
    EXPECT_EQ(pathdir_.selectedText(), QStringLiteral("/media/Movies"));
    EXPECT_EQ(controller_->restoreFolder(), QStringLiteral("/media/Movies"));
}

TEST_F(DestinationControllerTest, TypingCompletesFromTheHistory) {
    history_.add(QStringLiteral("/media/Movies"));
    history_.add(QStringLiteral("/media/Music"));
    pathdir_.clear();
    QTest::keyClicks(&pathdir_, QStringLiteral("/media/M"));
    // Both entries match "/media/M", and the first in sorted order is used. The cursor stays at 8,
    // behind the typed text, and the added "ovies" is selected so that the next key replaces it.
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/media/Movies"));
    EXPECT_EQ(pathdir_.cursorPosition(), 8);
    EXPECT_EQ(pathdir_.selectedText(), QStringLiteral("ovies"));

    // The u overwrites the selected "ovies", leaving "/media/Mu", which now matches only the
    // second entry.
    QTest::keyClick(&pathdir_, Qt::Key_U, Qt::NoModifier);
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/media/Music"));
    EXPECT_EQ(pathdir_.selectedText(), QStringLiteral("sic"));
}

// If deleting brought the completion back, the user could never shorten the text.
TEST_F(DestinationControllerTest, EditingKeysNeverComplete) {
    history_.add(QStringLiteral("/media/Movies"));
    const Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                            Qt::Key_Right,     Qt::Key_Up,     Qt::Key_Down};
    for (const Qt::Key key : keys) {
        pathdir_.setText(QStringLiteral("/media/Mo"));
        // Position 8 lies between M and o, so each key has something to act on. Delete leaves
        // "/media/M" and the arrow keys leave "/media/Mo"; both still match the history entry and
        // would be completed if these keys did not prevent it.
        pathdir_.setCursorPosition(8);
        QTest::keyClick(&pathdir_, key);
        EXPECT_FALSE(pathdir_.text() == QStringLiteral("/media/Movies")) << key;
        EXPECT_FALSE(pathdir_.hasSelectedText()) << key;
    }
    // A key that is not an editing key does.
    pathdir_.setText(QStringLiteral("/media/Mo"));
    pathdir_.setCursorPosition(9);
    // Shift changes no text itself, so the completion seen here comes from the key handler alone.
    controller_->pathdirKeyUp(Qt::Key_Shift);
    EXPECT_EQ(pathdir_.text(), QStringLiteral("/media/Movies"));
}

TEST_F(DestinationControllerTest, OpenShowsOnlyExistingFolders) {
    pathdir_.setText(dir_.path());
    controller_->OpenBtnClick();
    pathdir_.setText(MissingTop);
    controller_->OpenBtnClick();
    ASSERT_TRUE(QDir(userDataDir_).mkdir(QStringLiteral("Clips")));
    pathdir_.setText(QStringLiteral("Clips"));
    controller_->OpenBtnClick();
    // Three presses give two folders: the missing one is skipped without a message, and the
    // relative one is opened by its full path below the user data folder.
    EXPECT_EQ(opener_.opened, QStringList({dir_.path(), userDataDir_ + QStringLiteral("/Clips")}));
    EXPECT_TRUE(prompter_.shown.empty());

    // Without a file manager to take it, the user is told.
    opener_.opens = false;
    pathdir_.setText(dir_.path());
    controller_->OpenBtnClick();
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("No file manager could open the folder ") + dir_.path() +
                          QLatin1Char('.')});
}

TEST_F(DestinationControllerTest, EventsAfterTheControllerIsGoneAreIgnored) {
    // The box outlives the controller here, so its events must no longer reach the destroyed
    // object. If they were still handled, the missing folder would be refused with a message and
    // the text replaced.
    controller_.reset();
    pathdir_.setText(MissingTop);
    sendFocus(QEvent::FocusOut, Qt::TabFocusReason);
    QTest::keyClick(&pathdir_, Qt::Key_Return);
    EXPECT_EQ(pathdir_.text(), MissingTop);
    EXPECT_TRUE(prompter_.shown.empty());
}

} // namespace
