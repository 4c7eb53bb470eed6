// What a close leaves for the next start: the rows a run did not convert come back.
#include "app/mainfrm.h"
#include "records/job_list_model.h"

#include <QFileInfo>
#include <QTimer>

#include "main_window_fixture.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

namespace {

using testwindow::MainWindow;

// Each test here spans two window lifetimes: the fixture's window is closed, then restoredStatuses
// builds a second one on the same services object and reads back what it restored.
class Closing : public MainWindow {
protected:
    void prepare() override {
        // A transcoder that never finishes keeps a job converting.
        QDir().mkpath(services.exeDir);
        testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"),
                               "echo 'Duration: 00:00:10.00'\nexec sleep 30");
    }

    // A row whose source exists, as the restore wants it.
    void addSource(const QString& name, const QString& status = JobStatus::Ready) {
        // The file is really written, and the record is pointed at it below in place of the path
        // that addRow gave.
        const QString source = temp.filePath(name);
        testfiles::writeAll(source, "media");
        const int row = addRow(name, QStringLiteral("00:00:10"), temp.path());
        TStartRecord& record = window->jobs().record(row);
        record.SourcePath = source;
        record.OutputPath = temp.filePath(name + QStringLiteral(".mp4"));
        record.VideoSize = QStringLiteral("320*240");
        record.Width = 320;
        record.Height = 240;
        window->jobs().setCell(row, JobListModel::StatusColumn, status);
        if (status == JobStatus::Done) {
            testfiles::writeAll(record.OutputPath, "converted"); // a finished row keeps its file
        }
    }

    QString listFile() const {
        return window->folders().UserDataDir + QStringLiteral("/joblist.ini");
    }

    // The next start, answering Yes to the offer of the list.
    QStringList restoredStatuses() {
        // The old window must be gone first. Assigning the new one alone would construct it while
        // the old one still lived, so the two would overlap.
        window.reset();
        prompter.shown.clear();
        prompter.confirmAnswers.push_back(true);
        window = std::make_unique<TForm1>(services);
        window->offerRestore();
        QStringList statuses;
        for (int row = 0; row < window->jobs().rowCount(); ++row) {
            statuses << window->jobs().cell(row, JobListModel::StatusColumn);
        }
        return statuses;
    }
};

// The transcoder sleeps for 30 seconds and the close comes after 200 ms, so neither a.flv nor
// b.flv can finish. The row that was interrupted must come back as ready, just like the one still
// waiting.
TEST_F(Closing, ACloseDuringARunKeepsTheRowsNotConvertedForTheNextStart) {
    addSource(QStringLiteral("done.flv"), JobStatus::Done);
    addSource(QStringLiteral("a.flv"));
    addSource(QStringLiteral("b.flv"));
    window->show();
    bool closedWhileConverting = false;
    QTimer::singleShot(200, window.get(), [&] {
        closedWhileConverting = !window->JobDone();
        prompter.confirmAnswers.push_back(true);
        window->closeBtnClick();
    });
    // The window is the timer's context, so this failure is dropped if the window is destroyed
    // before the 10 seconds are up.
    QTimer::singleShot(10000, window.get(), [] { ADD_FAILURE() << "the run never ended"; });
    bool quit = false;
    QObject::connect(window.get(), &TForm1::quitRequested, [&quit] { quit = true; });
    testwindow::runToEnd(*window);
    ASSERT_TRUE(waitUntil([&quit] { return quit; }, 10000));
    // Without this check a run that had ended early would leave the test proving nothing about a
    // close during one.
    ASSERT_TRUE(closedWhileConverting);
    ASSERT_TRUE(QFileInfo::exists(listFile()));

    EXPECT_EQ(restoredStatuses(),
              (QStringList{JobStatus::Done, JobStatus::Ready, JobStatus::Ready}));
    // restoredStatuses emptied the prompter's record, so the one question counted is the offer of
    // the list and not the one asked by the close.
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")).size(), 1);
}

TEST_F(Closing, ACloseWithoutARunEndsTheList) {
    const struct {
        const char* what;
        QString status;
    } cases[] = {{"a row to convert", JobStatus::Ready}, {"only finished rows", JobStatus::Done}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second pass works on the window that restoredStatuses built in the first, so the
        // list is emptied before the next row goes in.
        window->clearBtnClick();
        addSource(QStringLiteral("a.flv"), c.status);
        window->show();
        window->closeBtnClick();
        ASSERT_TRUE(waitUntil([this] { return !window->isVisible(); }, 5000));
        EXPECT_FALSE(QFileInfo::exists(listFile()));
        EXPECT_TRUE(restoredStatuses().isEmpty());
        // An empty list alone could also follow a failed restore; no prompt at all shows that
        // nothing was offered.
        EXPECT_TRUE(prompter.shown.empty());
    }
}

} // namespace
