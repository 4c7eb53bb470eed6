// The main window's power guard, after-done step and end-of-run notification, with a
// stand-in transcoder and stand-in logind and notification services on a private bus.
#include "app/mainfrm.h"
#include "bus_stand_ins.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "jobs/job_list_view.h"
#include "platform/freedesktop_notifier.h"
#include "platform/logind_power.h"
#include "private_bus.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "test_files.h"
#include "wait_until.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The window under test runs against real D-Bus clients (LogindPower, FreedesktopNotifier) joined
// to a bus started for the test, while the transcoder is a shell script in a temporary folder.
// Jobs go straight into the model through addRow, and runBatch drives the event loop until the run
// is over.
class WindowOnPrivateBus : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, so TearDown must
    // cope with members that were never set.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        standIns = std::make_unique<BusStandIns>(bus.address());
        ASSERT_TRUE(standIns->ready());
        // Both clients ask for a connection under the same name. Qt returns the existing
        // connection for a name in use, so power and notifier share one, and a single disconnect
        // in TearDown covers both.
        power = std::make_unique<LogindPower>(QDBusConnection::connectToBus(bus.address(), Name));
        notifier = std::make_unique<FreedesktopNotifier>(
            QDBusConnection::connectToBus(bus.address(), Name),
            QStringLiteral("org.movaro.Movaro"));
        // The services struct gets plain pointers; the fixture stays the owner, so its members
        // have to outlive the window.
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.power = power.get();
        services.notifier = notifier.get();
        services.exeDir = temp.filePath(QStringLiteral("exe"));
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.exeDir);
        QDir().mkpath(services.home);
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
        connect(window.get());
        window->show();
    }
    // The window goes first because it was given pointers to the other two. The connection name is
    // freed last: if it stayed taken, the next test's connectToBus would return this connection,
    // which leads to a bus that is gone.
    void TearDown() override {
        window.reset();
        notifier.reset();
        power.reset();
        QDBusConnection::disconnectFromBus(Name);
    }

    // Must be called again for each new window, because the connection ends with the form it was
    // made on. It records how many boxes had been shown when quitRequested came, which a test can
    // compare with the final count.
    void connect(TForm1* form) {
        QObject::connect(form, &TForm1::quitRequested, form,
                         [this] { shownWhenQuitting = int(prompter.shown.size()); });
    }

    // The stand-in transcoder: `body` runs for every conversion.
    void transcoder(const QByteArray& body) {
        testfiles::writeScript(services.exeDir + QStringLiteral("/Quodec"), body);
    }

    // A stand-in transcoder that converts until the test lets it end (at most 30 s), then
    // runs `ending`.
    void gatedTranscoder(const QByteArray& ending) {
        // A go file left by an earlier case would let the next job end at once.
        QFile::remove(goFile());
        // 600 turns of 0.05 s give the 30 s bound. When the loop runs out, the ending still runs,
        // as if the gate had been opened.
        transcoder("for i in $(seq 1 600); do [ -e '" + goFile().toUtf8() +
                   "' ] && break; sleep 0.05; done\n" + ending);
    }
    QString goFile() const { return temp.filePath(QStringLiteral("go")); }
    void letTheJobEnd() { testfiles::writeAll(goFile(), "go"); }

    // Appends a finished row without probing, so the source need not exist. "one.flv" gets the
    // output path out/one.flv.mp4 in the temporary folder. Returns the row's index in the model.
    int addRow(const QString& name, const QString& status = JobStatus::Ready) {
        auto record = std::make_unique<TStartRecord>();
        record->SourcePath = temp.filePath(name);
        record->SourceDuration = QStringLiteral("00:00:02");
        record->Duration = QStringLiteral("00:00:02");
        record->OutputPath = temp.filePath(QStringLiteral("out/") + name + QStringLiteral(".mp4"));
        record->VideoSize = QStringLiteral("320*240");
        record->Width = 320;
        record->Height = 240;
        const int row = window->jobs().appendRow(
            {name, QStringLiteral("1 MB"), QStringLiteral("00:00:02"), name, status},
            std::move(record));
        // The row did not come in through the window's own adding, so the list and the Start
        // button are put by hand into the state a run needs.
        window->findChild<JobListView*>(QStringLiteral("listview"))->show();
        window->findChild<QToolButton*>(QStringLiteral("startButton"))->setEnabled(true);
        return row;
    }

    // The tests use 1 for opening the output folder, 2 for Turn Off, 3 for Hibernate and 4 for
    // Stand By.
    void chooseAfterDone(int index) {
        window->findChild<QComboBox*>(QStringLiteral("afterDoneBox"))->setCurrentIndex(index);
    }

    // Presses Start; `duringJob` runs every 20 ms while the run is under way.
    void runBatch(const std::function<void()>& duringJob = {}) {
        QTimer poll;
        if (duringJob) {
            QObject::connect(&poll, &QTimer::timeout, duringJob);
            poll.start(20);
        }
        // This timer only records a failure; the wait itself gives up at 25 s. A run that hangs is
        // therefore reported at 20 s with its cause, and the test still goes on to its end.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { ADD_FAILURE() << "the run did not end"; });
        limit.start(20000);
        bool ended = false;
        // Connected before Start is pressed, so a run that ends within the click is noticed too.
        const QMetaObject::Connection over =
            QObject::connect(window.get(), &TForm1::runEnded, [&ended] { ended = true; });
        window->startButtonClick();
        // The second condition covers a run that never got under way and so may not announce an
        // end.
        waitUntil([&] { return ended || !window->runUnderWay(); }, 25000);
        // The lambda refers to a local of this call, while the window lives on and may run again.
        QObject::disconnect(over);
    }

    static inline const QString Name = QStringLiteral("window-under-test");
    QTemporaryDir temp;
    PrivateBus bus;
    std::unique_ptr<BusStandIns> standIns;
    std::unique_ptr<LogindPower> power;
    std::unique_ptr<FreedesktopNotifier> notifier;
    FakePrompter prompter;
    testwindow::FakeKiller killer;
    testwindow::FakeOpener opener;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
    // Stays at -1 when quitRequested never comes, a value no count of boxes can equal.
    int shownWhenQuitting = -1; // boxes shown before the application was told to end
};

} // namespace

TEST_F(WindowOnPrivateBus, LocksAreHeldExactlyWhileAJobConverts) {
    struct Case {
        const char* end;
        QByteArray script;
        QString status;
    };
    const Case cases[] = {
        {"success", "echo 'time=2.00 bitrate=1'\necho 'global headers:0kB'", JobStatus::Done},
        {"failure word", "echo 'Error while decoding'\nexit 1", JobStatus::Failed},
        {"crash", "kill -9 $$", JobStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // With the list emptied, the row added next is row 0, the one whose status is checked
        // below.
        window->jobs().clear();
        gatedTranscoder(c.script);
        addRow(QStringLiteral("clip.flv"));
        bool heldWhileConverting = false;
        runBatch([&] {
            if (!heldWhileConverting && !window->JobDone() && standIns->heldLocks() == 2) {
                heldWhileConverting = true;
                letTheJobEnd();
            }
        });
        EXPECT_TRUE(heldWhileConverting);
        EXPECT_EQ(window->jobs().cell(0, JobListModel::StatusColumn), c.status);
        EXPECT_TRUE(waitUntil([&] { return standIns->heldLocks() == 0; }, 1000));
    }
    // A transcoder that cannot start takes no lock.
    QFile::remove(services.exeDir + QStringLiteral("/Quodec"));
    // locks() keeps those already released, so an unchanged size means that no new one was
    // granted.
    const size_t granted = standIns->locks().size();
    window->jobs().clear();
    addRow(QStringLiteral("clip.flv"));
    runBatch();
    // The condition is never true: this simply waits 200 ms, long enough for a late request to
    // show up.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(standIns->locks().size(), granted);
    // The prompter is not cleared between runs, so the single message also shows that the three
    // runs above brought up none.
    EXPECT_EQ(prompter.texts(QStringLiteral("message")).size(), 1);
}

TEST_F(WindowOnPrivateBus, ClosingDuringAJobReleasesTheLocks) {
    gatedTranscoder("exit 1");
    addRow(QStringLiteral("clip.flv"));
    bool closed = false;
    runBatch([&] {
        if (!closed && !window->JobDone() && standIns->heldLocks() == 2) {
            closed = true;
            // The answer has to be queued before the click, because the question comes up inside
            // closeBtnClick.
            prompter.confirmAnswers.push_back(true);
            window->closeBtnClick();
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(power->heldLocks(), 0);
    // A grant still on its way when the window closed is dropped as it arrives.
    EXPECT_TRUE(waitUntil([&] { return standIns->heldLocks() == 0; }, 1000));
    EXPECT_TRUE(standIns->powerCalls().empty());
}

TEST_F(WindowOnPrivateBus, ALogOutIsRefusedDuringAJobAndAcceptedWithout) {
    EXPECT_TRUE(window->QueryEndSessionHandler());
    gatedTranscoder("exit 1");
    addRow(QStringLiteral("clip.flv"));
    bool asked = false;
    runBatch([&] {
        if (!asked && !window->JobDone()) {
            asked = true;
            EXPECT_FALSE(window->QueryEndSessionHandler());
            prompter.confirmAnswers.push_back(true);
            // Closing ends the gated job here, so the test need not wait for the script to finish.
            window->closeBtnClick();
        }
    });
    ASSERT_TRUE(asked);
    // The list holds exactly one message, so neither the first query, made without a job, nor the
    // closing added another.
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Turning off!")});
}

TEST_F(WindowOnPrivateBus, PowerChoicesAskLogindOnlyAfterTheHistoryIsSaved) {
    struct Case {
        int choice;
        const char* method;
        bool refused;
        QString message;
    };
    const Case cases[] = {
        {2, "PowerOff", false, {}},
        {2, "PowerOff", true, {}}, // a refused shutdown is not reported
        {3, "Hibernate", false, {}},
        {3, "Hibernate", true, QStringLiteral("Can't  Hiberate !")},
        {4, "Suspend", false, {}},
        {4, "Suspend", true, QStringLiteral("Can't  StandBy !")},
    };
    const QString historyFile = window->folders().DestinationIni;
    // From here on each recorded power call also notes whether this file existed at that moment,
    // which is how the order of saving and asking is checked.
    standIns->watchFile(historyFile);
    transcoder("echo 'global headers:0kB'");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.refused ? " refused" : " accepted"));
        // Each case a fresh start of the application.
        window.reset();
        // Set in both directions, so a refusal from the case before does not carry over to this
        // one.
        standIns->refuse(QString::fromLatin1(c.method), c.refused);
        const size_t callsBefore = standIns->powerCalls().size();
        prompter.shown.clear();
        killer.killed.clear();
        shownWhenQuitting = -1;
        window = std::make_unique<TForm1>(services);
        connect(window.get());
        window->show();
        // Removed after the new window is up, so that a file found at the time of the power call
        // can only have been written since then.
        QFile::remove(historyFile);
        addRow(QStringLiteral("one.flv"));
        chooseAfterDone(c.choice);

        runBatch();

        const auto calls = standIns->powerCalls();
        // Fatal, since back() on an empty list would be undefined.
        ASSERT_EQ(calls.size(), callsBefore + 1);
        EXPECT_EQ(calls.back().method, QString::fromLatin1(c.method));
        EXPECT_FALSE(calls.back().interactive);
        EXPECT_TRUE(calls.back().watchedFileExisted) << "the history was not saved first";
        EXPECT_TRUE(killer.killed.contains(QStringLiteral("Quodec")));
        EXPECT_EQ(prompter.texts(QStringLiteral("message")),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // The message is answered before the application is told to end.
        EXPECT_EQ(shownWhenQuitting, int(prompter.shown.size()));
        // A refused request ends the application just as an accepted one does.
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindowOnPrivateBus, PowerChoicesTheSystemCannotDoAreDisabledWithTheReason) {
    standIns->answerCan(QStringLiteral("CanHibernate"), QStringLiteral("na"));
    standIns->answerCan(QStringLiteral("CanSuspend"), QStringLiteral("no"));
    window.reset();
    // A new window is built after the answers are set, so that it finds them when it asks.
    window = std::make_unique<TForm1>(services);
    auto* box = window->findChild<QComboBox*>(QStringLiteral("afterDoneBox"));
    auto* items = qobject_cast<QStandardItemModel*>(box->model());
    ASSERT_NE(items, nullptr);
    // The replies arrive while events are processed, so the items change some time after the
    // constructor returns. Turn Off is checked after both waits, when an answer has had time to
    // come.
    ASSERT_TRUE(waitUntil([&] { return !items->item(4)->isEnabled(); }));
    ASSERT_TRUE(waitUntil([&] { return !items->item(3)->isEnabled(); }));
    EXPECT_TRUE(items->item(2)->isEnabled()); // Turn Off: "yes"
    EXPECT_TRUE(items->item(2)->toolTip().isEmpty());
    EXPECT_EQ(items->item(3)->toolTip(),
              QStringLiteral("Hibernate is not available: this machine does not support it."));
    EXPECT_EQ(items->item(4)->toolTip(),
              QStringLiteral("Stand By is not available: the system does not allow you to do it."));
    for (int other : {0, 1}) {
        EXPECT_TRUE(items->item(other)->isEnabled());
    }
}

TEST_F(WindowOnPrivateBus, TheEndOfARunIsNotifiedWithItsCounts) {
    // The script looks for "bad" among its arguments, so one script serves both outcomes: bad.flv
    // fails, a.flv and c.flv succeed.
    transcoder("case \"$*\" in *bad*) echo 'Error while decoding'; exit 1;; esac\n"
               "echo 'global headers:0kB'");
    addRow(QStringLiteral("a.flv"));
    addRow(QStringLiteral("bad.flv"));
    addRow(QStringLiteral("c.flv"));
    addRow(QStringLiteral("old.flv"), JobStatus::Done); // skipped: not counted
    runBatch();

    ASSERT_TRUE(waitUntil([&] { return standIns->notifications().size() == 1; }));
    const auto shown = standIns->notifications()[0];
    EXPECT_EQ(shown.summary, QStringLiteral("2 files converted, 1 failed"));
    // Picking the notification's default action is expected to open the folder the outputs went
    // to, once.
    EXPECT_TRUE(standIns->pickActionUntil(shown.id, QStringLiteral("default"),
                                          [&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QStringList{temp.filePath(QStringLiteral("out"))});
    EXPECT_TRUE(standIns->powerCalls().empty()); // "No Action"
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowOnPrivateBus, BrowseOutputOpensTheExistingFolderTheFilesWentTo) {
    // A folder typed into the box during the run applies to later jobs only: the folder
    // opened is the one the run's files went to.
    const QString typed = temp.filePath(QStringLiteral("Films"));
    ASSERT_TRUE(QDir().mkpath(typed));
    const QString out = temp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    auto* pathdir = window->findChild<QLineEdit*>(QStringLiteral("pathdir"));
    transcoder("echo 'global headers:0kB'");
    addRow(QStringLiteral("one.flv"));
    chooseAfterDone(1);
    // "Open" runs its handler even while it cannot be clicked.
    window->findChild<QPushButton*>(QStringLiteral("OpenBtn"))->setEnabled(false);

    // The job's output path was fixed in addRow, so this text differs from where the run's file
    // goes.
    pathdir->setText(typed);
    runBatch();
    EXPECT_EQ(opener.opened, QStringList{out});

    // A folder that has gone is not opened.
    ASSERT_TRUE(QDir(out).removeRecursively());
    addRow(QStringLiteral("two.flv"));
    runBatch();
    // The opener's list adds up over both runs; one entry still means the second run opened
    // nothing.
    EXPECT_EQ(opener.opened, QStringList{out});
    EXPECT_TRUE(window->isVisible());
}
