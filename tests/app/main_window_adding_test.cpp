// Adding with the real message boxes: every refusal can be answered as a user answers it,
// whatever the place of the refused file, and the window answers again once the adding is over.
#include "app/mainfrm.h"
#include "jobs/add_progress.h"
#include "jobs/job_list_view.h"
#include "platform/qt_prompter.h"
#include "records/job_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "main_window_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using testwindow::MainWindow;

// A transcoder stand-in: files named bad*.flv are refused at once, the others last 10 s.
void writeTranscoder(const QString& exeDir) {
    QDir().mkpath(exeDir);
    testfiles::writeScript(exeDir + QStringLiteral("/Quodec"),
                           "for a; do case \"$a\" in */bad*.flv) echo 'Unknown format'; exit 1;; "
                           "esac; done\nsleep 0.1\necho 'Duration: 00:00:10.00'");
}

// Answers every message box with Return through the window system, as a key of the user's
// reaches it (a box blocked by another modal window does not get it), once the box has been
// open for `afterMs`. A box still open long after is closed from code, and counted.
class BoxAnswerer final {
public:
    explicit BoxAnswerer(int afterMs)
        : afterMs_(afterMs) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(50);
    }

    QStringList answered;
    QStringList forced;

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* hidden = qobject_cast<QMessageBox*>(top); hidden && top->isVisible()) {
                    box = hidden; // open, but not the top of the modal windows
                }
            }
        }
        if (box != current_) {
            current_ = box;
            openSince_.start();
            keySent_ = false;
        }
        if (box == nullptr) {
            return;
        }
        if (!keySent_ && openSince_.elapsed() >= afterMs_) {
            keySent_ = true;
            answered << box->text();
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        } else if (keySent_ && openSince_.elapsed() >= afterMs_ + 4000) {
            answered.removeLast();
            forced << box->text();
            box->done(QMessageBox::Yes);
        }
    }

    int afterMs_;
    QTimer timer_;
    QPointer<QMessageBox> current_;
    QElapsedTimer openSince_;
    bool keySent_ = false;
};

class AddingWithBoxes : public MainWindow {
protected:
    void prepare() override {
        services.prompter = &boxes;
        writeTranscoder(services.exeDir);
    }
    void SetUp() override {
        MainWindow::SetUp();
        boxes.setMainWindow(window.get());
        window->show();
    }

    QStringList sources() const {
        QStringList names;
        for (int row = 0; row < window->jobs().rowCount(); ++row) {
            names << window->jobs().cell(row, JobListModel::SourceColumn);
        }
        return names;
    }

    QtPrompter boxes{nullptr};
};

TEST_F(AddingWithBoxes, EveryRefusalCanBeAnsweredAndEveryGoodFileGetsItsRow) {
    // Boxes are answered after the short adding's dialog would have shown: over a box, it
    // took the box's keys and held the adding at the refused file.
    const struct {
        const char* what;
        QStringList files;
    } cases[] = {
        {"refused first", {"bad.flv", "a.flv", "b.flv"}},
        {"refused in the middle", {"a.flv", "bad.flv", "b.flv"}},
        {"refused last", {"a.flv", "b.flv", "bad.flv"}},
        {"two refused", {"bad1.flv", "bad2.flv", "a.flv"}},
        {"a long adding, refused first", {"bad.flv", "a.flv", "b.flv", "c.flv", "d.flv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->clearBtnClick();
        QStringList paths;
        QStringList good;
        int refused = 0;
        for (const QString& name : c.files) {
            paths << temp.filePath(name);
            testfiles::writeAll(paths.last(), "text, not video");
            if (name.startsWith(QStringLiteral("bad"))) {
                ++refused;
            } else {
                good << name;
            }
        }
        BoxAnswerer answerer(AddProgress::ShowAfterMs + 300);
        ASSERT_TRUE(testwindow::addAndWait(*window, paths, 30000));
        EXPECT_EQ(sources(), good);
        EXPECT_EQ(answerer.answered.size(), refused);
        EXPECT_TRUE(answerer.forced.isEmpty())
            << answerer.forced.join(QLatin1Char('\n')).toStdString();
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("addProgress"));
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    }
}

TEST_F(MainWindow, TheWindowAnswersTheMomentAnAddingIsOver) {
    // The Add dialog cancelled: an adding of no files, over before any event is handled.
    addRow(QStringLiteral("old.flv"), QStringLiteral("00:00:10"), temp.path());
    window->show();
    window->addButtonClick();
    ASSERT_FALSE(window->addingUnderWay());
    QTest::mouseClick(control<QPushButton>("clearBtn"), Qt::LeftButton);
    EXPECT_EQ(window->jobs().rowCount(), 0);
}

} // namespace
