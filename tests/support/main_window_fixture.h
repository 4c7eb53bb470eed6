#pragma once

// The main window under test, with fakes for every box, kill and folder it would open.

#include "app/mainfrm.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "jobs/job_list_view.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace testwindow {

// Adds files as a drop does and handles events until the adding is over; false when `limitMs`
// ran out.
inline bool addAndWait(TForm1& window, const QStringList& paths, int limitMs = 30000) {
    window.addFiles(paths);
    QDeadlineTimer deadline(limitMs);
    while (window.addingUnderWay() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !window.addingUnderWay();
}

// Presses Start and handles events until the run is over; false when `limitMs` ran out.
inline bool runToEnd(TForm1& window, int limitMs = 20000) {
    bool ended = false;
    const QMetaObject::Connection over =
        QObject::connect(&window, &TForm1::runEnded, [&ended] { ended = true; });
    window.startButtonClick();
    QDeadlineTimer deadline(limitMs);
    while (!ended && window.runUnderWay() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(over);
    return ended || !window.runUnderWay();
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.exeDir = temp.filePath(QStringLiteral("exe"));
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.home);
        prepare();
        window = std::make_unique<TForm1>(services);
    }

    // The window goes first, before any fake a derived fixture gave it.
    void TearDown() override { window.reset(); }

    // Runs before the window is made: files the window reads and services it is given.
    virtual void prepare() {}

    template <typename T>
    T* control(const char* name) {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Appends a row the way adding a file does, with the record fields a row press reads.
    int addRow(const QString& name, const QString& duration, const QString& outputFolder) {
        auto record = std::make_unique<TStartRecord>();
        record->SourcePath = QStringLiteral("/videos/") + name;
        record->SourceDuration = duration;
        record->Duration = duration;
        record->OutputPath = outputFolder + QStringLiteral("/out.mp4");
        record->VBR = QStringLiteral("1500 kbps");
        record->ABR = QStringLiteral("128 kbps");
        const int row = window->jobs().appendRow(
            {name, QStringLiteral("5 MB"), duration, QStringLiteral("out.mp4"), JobStatus::Ready},
            std::move(record));
        control<JobListView>("listview")->show();
        control<QToolButton>("startButton")->setEnabled(true);
        control<QToolButton>("trimBtn")->setEnabled(true);
        return row;
    }

    // The view selects the pressed row before it reports the press.
    void pressRow(int row) {
        window->selection().select(window->jobs().index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        auto* list = control<JobListView>("listview");
        const QRect rect = list->visualRect(window->jobs().index(row, JobListModel::StatusColumn));
        window->listviewMouseDown(Qt::LeftButton, rect.center());
    }

    QTemporaryDir temp;
    FakePrompter prompter;
    FakeKiller killer;
    FakeOpener opener;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
};

} // namespace testwindow
