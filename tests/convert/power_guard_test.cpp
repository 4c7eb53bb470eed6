// The power guard, the after-done step and the end-of-run notice, with the logind and
// notification backends talking to stand-in services on a private bus.
#include "bus_stand_ins.h"
#include "convert/after_done.h"
#include "convert/power_guard.h"
#include "convert/run_notice.h"
#include "fake_prompter.h"
#include "platform/freedesktop_notifier.h"
#include "platform/logind_power.h"
#include "private_bus.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "wait_until.h"

#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

class OnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a working bus.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        standIns = std::make_unique<BusStandIns>(bus.address());
        ASSERT_TRUE(standIns->ready());
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process. The names start at under-test-0
        // again in the next test, which would otherwise get the old connection to a bus that is
        // gone.
        for (const QString& name : connections) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    // A connection of the code under test, as the application's system or session bus.
    QDBusConnection connection() {
        // The number of names so far makes the next one unique within the test: under-test-0, then
        // under-test-1.
        const QString name = QStringLiteral("under-test-%1").arg(connections.size());
        connections << name;
        return QDBusConnection::connectToBus(bus.address(), name);
    }

    PrivateBus bus;
    // Declared after the bus, so it is destroyed first, while the bus object still exists.
    std::unique_ptr<BusStandIns> standIns;
    QStringList connections;
};

// The window as the guard sees it: a flag it asks for and a count of the preview stops it orders.
// The hooks keep a pointer to this object, so it is declared before the guard and outlives it.
struct GuardedWindow {
    bool converting = false;
    int previewStops = 0;
    PowerGuard::Hooks hooks() {
        return {[this] { return converting; }, [this] { ++previewStops; }};
    }
};

} // namespace

TEST_F(OnPrivateBus, TwoBlockingLocksAreHeldFromJobStartToJobEnd) {
    LogindPower power(connection());
    FakePrompter prompter;
    GuardedWindow window;
    PowerGuard guard(power, prompter, window.hooks());

    // The second round shows that locks are taken afresh after a release.
    for (int job = 1; job <= 2; ++job) {
        guard.jobStarted();
        guard.jobStarted(); // a second start while held takes nothing more
        // The locks are granted by replies over the bus, so they are not held yet when jobStarted
        // returns.
        ASSERT_TRUE(waitUntil([&] { return power.heldLocks() == 2; }));
        EXPECT_EQ(standIns->heldLocks(), 2);
        guard.jobEnded();
        // The count on this side drops at once. The service learns of it over the bus, hence the
        // wait on the next line.
        EXPECT_EQ(power.heldLocks(), 0);
        EXPECT_TRUE(waitUntil([&] { return standIns->heldLocks() == 0; }));
    }
    const std::vector<BusStandIns::Lock> locks = standIns->locks();
    // Two jobs with two locks each. The repeated jobStarted calls would show here as extra
    // entries.
    ASSERT_EQ(locks.size(), 4u);
    EXPECT_EQ(locks[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(locks[0].why,
              QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Hiberate or Standby!"));
    EXPECT_EQ(locks[1].what, QStringLiteral("shutdown"));
    EXPECT_EQ(locks[1].why, QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Turning off!"));
    for (const auto& lock : locks) {
        EXPECT_EQ(lock.who, QStringLiteral("Movaro"));
        EXPECT_EQ(lock.mode, QStringLiteral("block"));
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(OnPrivateBus, ALockGrantedAfterItsJobEndedIsDroppedAndTheGuardReleasesOnItsWay) {
    auto power = std::make_unique<LogindPower>(connection());
    // No events are handled between this call and the release, so both grants arrive when they are
    // no longer wanted.
    power->inhibit(QStringLiteral("a"), QStringLiteral("b"));
    power->release(); // before the replies arrive
    // Waits for both requests to be recorded first. Before they arrive the number of held locks is
    // zero anyway, and the next check would pass too early.
    EXPECT_TRUE(waitUntil([&] { return standIns->locks().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return standIns->heldLocks() == 0; }));
    EXPECT_EQ(power->heldLocks(), 0);

    {
        FakePrompter prompter;
        GuardedWindow window;
        // The guard goes out of scope with its job still running and no jobEnded. The power object
        // lives on, so the release must come from the guard's destruction.
        PowerGuard guard(*power, prompter, window.hooks());
        guard.jobStarted();
        ASSERT_TRUE(waitUntil([&] { return standIns->heldLocks() == 2; }));
    }
    EXPECT_TRUE(waitUntil([&] { return standIns->heldLocks() == 0; }));
}

TEST_F(OnPrivateBus, ASleepOrShutdownThatGoesAheadStopsThePreviewOnlyWithoutAJob) {
    LogindPower power(connection());
    FakePrompter prompter;
    GuardedWindow window;
    PowerGuard guard(power, prompter, window.hooks());
    // Let the signal subscriptions reach the bus before anything is announced.
    power.request(PowerService::Request::PowerOff);

    standIns->announceSleep();
    // The sleep is waited for before the shutdown is announced, so each signal is seen to add one
    // stop.
    EXPECT_TRUE(waitUntil([&] { return window.previewStops == 1; }));
    standIns->announceShutdown();
    EXPECT_TRUE(waitUntil([&] { return window.previewStops == 2; }));

    // The hook reads this flag when it is called, so the change takes effect without a new guard.
    window.converting = true;
    standIns->announceSleep();
    standIns->announceShutdown();
    // An absence cannot be waited for. The condition stays false, so the wait lasts its full 300
    // ms and gives the signals time to arrive.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(window.previewStops, 2);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(OnPrivateBus, PowerRequestsAreNeverInteractiveAndReportRefusals) {
    LogindPower power(connection());
    // Only Hibernate is refused. Its call is still recorded, so three calls are expected below.
    standIns->refuse(QStringLiteral("Hibernate"));
    EXPECT_TRUE(power.request(PowerService::Request::PowerOff));
    EXPECT_FALSE(power.request(PowerService::Request::Hibernate));
    EXPECT_TRUE(power.request(PowerService::Request::Suspend));
    const auto calls = standIns->powerCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, QStringLiteral("PowerOff"));
    EXPECT_EQ(calls[1].method, QStringLiteral("Hibernate"));
    EXPECT_EQ(calls[2].method, QStringLiteral("Suspend"));
    for (const auto& call : calls) {
        // In logind's calls this flag allows a password prompt. With false, a missing permission
        // comes back as a refusal instead.
        EXPECT_FALSE(call.interactive) << call.method.toStdString();
    }
}

TEST_F(OnPrivateBus, AvailabilityFollowsLogindsAnswers) {
    LogindPower power(connection());
    // The two negative answers must give different reasons: "na" means the machine cannot do it,
    // "no" that the user may not.
    standIns->answerCan(QStringLiteral("CanHibernate"), QStringLiteral("na"));
    standIns->answerCan(QStringLiteral("CanSuspend"), QStringLiteral("no"));
    // Keyed by request, so a size of three means that three different requests were answered, and
    // a repeated answer does not count twice.
    std::map<PowerService::Request, QString> reasons;
    QObject::connect(
        &power, &PowerService::availability,
        [&](PowerService::Request what, const QString& reason) { reasons[what] = reason; });
    power.checkAvailability();
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 3; }));
    // An empty reason means the request is available.
    EXPECT_EQ(reasons[PowerService::Request::PowerOff], QString()); // "yes"
    EXPECT_EQ(reasons[PowerService::Request::Hibernate],
              QStringLiteral("this machine does not support it"));
    EXPECT_EQ(reasons[PowerService::Request::Suspend],
              QStringLiteral("the system does not allow you to do it"));
}

TEST(PowerWithoutLogind, NoLocksAndEveryRequestFailsAtOnce) {
    PrivateBus emptyBus; // a bus where nobody serves logind
    ASSERT_FALSE(emptyBus.address().isEmpty());
    const QString busName = QStringLiteral("without-logind");
    const QString noBusName = QStringLiteral("without-bus");
    {
        // The inner scope destroys both power objects before their connections are closed by name
        // at the end.
        LogindPower onEmptyBus(QDBusConnection::connectToBus(emptyBus.address(), busName));
        LogindPower withoutBus(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/movaro-test-bus"), noBusName));
        for (LogindPower* power : {&onEmptyBus, &withoutBus}) {
            QElapsedTimer clock;
            clock.start();
            power->inhibit(QStringLiteral("a"), QStringLiteral("b"));
            // This tells that locks were asked for, not that they were granted: it is true here
            // while heldLocks stays 0.
            EXPECT_TRUE(power->inhibiting());
            for (auto request : {PowerService::Request::PowerOff, PowerService::Request::Hibernate,
                                 PowerService::Request::Suspend}) {
                EXPECT_FALSE(power->request(request));
            }
            int unavailable = 0;
            QObject::connect(power, &PowerService::availability,
                             [&](PowerService::Request, const QString& reason) {
                                 unavailable += reason == NoServiceReason ? 1 : 0;
                             });
            power->checkAvailability();
            // One report for each kind of request, with the reason that no service is there.
            waitUntil([&] { return unavailable == 3; }, 2500);
            EXPECT_EQ(unavailable, 3);
            EXPECT_EQ(power->heldLocks(), 0);
            // The limit covers every step above for one object. A single call left to D-Bus's
            // usual timeout of about 25 seconds would exceed it.
            EXPECT_LT(clock.elapsed(), 3000);
            power->release();
        }
    }
    QDBusConnection::disconnectFromBus(busName);
    QDBusConnection::disconnectFromBus(noBusName);
}

TEST(PowerGuard, ALogOutIsRefusedWithTheWarningOnlyDuringAJob) {
    AbsentPower power;
    FakePrompter prompter;
    GuardedWindow window;
    PowerGuard guard(power, prompter, window.hooks());

    // True lets the session end. The preview is stopped first, as for a sleep or shutdown without
    // a job.
    EXPECT_TRUE(guard.QueryEndSessionHandler());
    EXPECT_EQ(window.previewStops, 1);
    EXPECT_TRUE(prompter.shown.empty());

    window.converting = true;
    EXPECT_FALSE(guard.QueryEndSessionHandler());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("message"));
    EXPECT_EQ(prompter.shown[0].text,
              QStringLiteral("Movaro  2.58.12 is running!\r\n\r\nNO Turning off!"));
    EXPECT_EQ(prompter.shown[0].title, QStringLiteral("System Message"));
    // Without the session manager's leave to interact, refused all the same, silently.
    EXPECT_FALSE(guard.QueryEndSessionHandler(false));
    EXPECT_EQ(prompter.shown.size(), 1u);
    // Still the one stop from the log-out that was allowed; the two refused ones leave the preview
    // running.
    EXPECT_EQ(window.previewStops, 1);
}

namespace {

// Records the order of what the after-done step does.
class RecordingPower final : public PowerService {
public:
    // The list belongs to the test and is also written by its hooks, so calls to the power service
    // and to the hooks appear in one common order.
    explicit RecordingPower(QStringList& steps)
        : steps_(steps) {}
    void inhibit(const QString&, const QString&) override { held_ = true; }
    void release() override {
        held_ = false;
        steps_ << QStringLiteral("release");
    }
    bool inhibiting() const override { return held_; }
    bool request(Request what) override {
        // The number is the enum's value. The cases below expect 0 for turning off, 1 for
        // hibernating and 2 for standing by.
        steps_ << QStringLiteral("request %1").arg(static_cast<int>(what));
        return accept;
    }
    void checkAvailability() override {}
    bool accept = true;

private:
    QStringList& steps_;
    bool held_ = false;
};

} // namespace

TEST(AfterDone, EachChoiceDoesItsStepsInOrder) {
    struct Case {
        AfterDone action;
        bool accepted;
        QStringList steps;
        QString message;
    };
    // The locks are released before the request, since a held shutdown or sleep lock would block
    // it. The session is finished before that, and quit comes last even after a refusal. The first
    // two choices touch neither the power service nor the application.
    const Case cases[] = {
        {AfterDone::NoAction, true, {}, {}},
        {AfterDone::BrowseOutput, true, {QStringLiteral("open")}, {}},
        {AfterDone::TurnOff,
         true,
         {QStringLiteral("finish"), QStringLiteral("release"), QStringLiteral("request 0"),
          QStringLiteral("quit")},
         {}},
        // A refused shutdown is not reported.
        {AfterDone::TurnOff,
         false,
         {QStringLiteral("finish"), QStringLiteral("release"), QStringLiteral("request 0"),
          QStringLiteral("quit")},
         {}},
        {AfterDone::Hibernate,
         true,
         {QStringLiteral("finish"), QStringLiteral("release"), QStringLiteral("request 1"),
          QStringLiteral("quit")},
         {}},
        {AfterDone::Hibernate,
         false,
         {QStringLiteral("finish"), QStringLiteral("release"), QStringLiteral("request 1"),
          QStringLiteral("message"), QStringLiteral("quit")},
         QStringLiteral("Can't  Hiberate !")},
        {AfterDone::StandBy,
         false,
         {QStringLiteral("finish"), QStringLiteral("release"), QStringLiteral("request 2"),
          QStringLiteral("message"), QStringLiteral("quit")},
         QStringLiteral("Can't  StandBy !")},
    };
    for (const Case& c : cases) {
        QStringList steps;
        RecordingPower power(steps);
        power.accept = c.accepted;
        FakePrompter prompter;
        AfterDoneHooks hooks;
        hooks.openOutput = [&] { steps << QStringLiteral("open"); };
        hooks.finishSession = [&] { steps << QStringLiteral("finish"); };
        // A message already answered when the application ends shows in the steps before it.
        hooks.quit = [&] {
            if (!prompter.shown.empty()) {
                steps << QStringLiteral("message");
            }
            steps << QStringLiteral("quit");
        };
        runAfterDone(c.action, power, prompter, hooks);
        EXPECT_EQ(steps, c.steps) << static_cast<int>(c.action) << " accepted " << c.accepted;
        // The steps show when a message came; this compares its wording and that there is no
        // second one.
        EXPECT_EQ(prompter.texts(QStringLiteral("message")),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST(RunNotice, SaysHowManyFilesWereConvertedAndHowManyFailed) {
    // The failed part is left out when nothing failed, while a zero count of converted files is
    // still written, in the plural.
    EXPECT_EQ(RunNotice::summary(3, 1), QStringLiteral("3 files converted, 1 failed"));
    EXPECT_EQ(RunNotice::summary(1, 0), QStringLiteral("1 file converted"));
    EXPECT_EQ(RunNotice::summary(0, 2), QStringLiteral("0 files converted, 2 failed"));
}

TEST_F(OnPrivateBus, TheEndOfARunIsNotifiedAndItsActionOpensTheFolder) {
    JobListModel model;
    // Each row gets its own output folder, so the folder opened later tells which job it was taken
    // from.
    for (const char* folder : {"/films/a", "/films/b", "/films/c"}) {
        auto record = std::make_unique<TStartRecord>();
        record->OutputPath = QString::fromLatin1(folder) + QStringLiteral("/out.mp4");
        model.appendRow({QStringLiteral("x.flv"), {}, {}, {}, JobStatus::Ready}, std::move(record));
    }
    FreedesktopNotifier notifier(connection(), QStringLiteral("org.movaro.Movaro"));
    QStringList opened;
    RunNotice notice(model, &notifier, [&opened](const QString& folder) { opened << folder; });

    notice.runEnded(); // a run that ended no job says nothing
    notice.jobEnded(0, true);
    notice.jobEnded(1, true);
    notice.jobEnded(2, false);
    notice.runEnded();
    ASSERT_TRUE(waitUntil([&] { return standIns->notifications().size() == 1; }));
    const BusStandIns::Notification shown = standIns->notifications()[0];
    EXPECT_EQ(shown.summary, QStringLiteral("2 files converted, 1 failed"));
    EXPECT_EQ(shown.appName, QStringLiteral("Movaro"));
    EXPECT_EQ(shown.icon, QStringLiteral("org.movaro.Movaro"));
    EXPECT_TRUE(shown.actions.contains(QStringLiteral("Open Folder")));

    // An action with another notification's id must be ignored. Had it been taken, the folder
    // would appear twice in the list below.
    standIns->invokeAction(shown.id + 100, QStringLiteral("open")); // someone else's
    EXPECT_TRUE(standIns->pickActionUntil(shown.id, QStringLiteral("open"),
                                          [&] { return !opened.isEmpty(); }));
    // Row 1 is the last job that was converted. Row 2 ended later but failed, so its folder is not
    // the one opened.
    EXPECT_EQ(opened, QStringList{QStringLiteral("/films/b")});

    // The next run counts anew.
    notice.jobEnded(0, false);
    notice.runEnded();
    ASSERT_TRUE(waitUntil([&] { return standIns->notifications().size() == 2; }));
    EXPECT_EQ(standIns->notifications()[1].summary, QStringLiteral("0 files converted, 1 failed"));

    // A stopped run ends without a notice; what it counted is not carried into the next one.
    notice.runStarted();
    notice.jobEnded(1, false);
    // Starting again clears the failure of row 1, which would otherwise give "1 file converted, 1
    // failed" below.
    notice.runStarted();
    notice.jobEnded(0, true);
    notice.runEnded();
    ASSERT_TRUE(waitUntil([&] { return standIns->notifications().size() == 3; }));
    EXPECT_EQ(standIns->notifications()[2].summary, QStringLiteral("1 file converted"));
}

TEST(RunNoticeWithoutService, NoNotificationServiceIsNoError) {
    PrivateBus emptyBus;
    ASSERT_FALSE(emptyBus.address().isEmpty());
    const QString name = QStringLiteral("without-notifications");
    {
        JobListModel model;
        model.appendRow({QStringLiteral("x.flv"), {}, {}, {}, JobStatus::Ready},
                        std::make_unique<TStartRecord>());
        FreedesktopNotifier notifier(QDBusConnection::connectToBus(emptyBus.address(), name),
                                     QStringLiteral("org.movaro.Movaro"));
        // Opening a folder fails the test, as no notification was shown whose action could be
        // picked.
        RunNotice notice(model, &notifier, [](const QString&) { ADD_FAILURE(); });
        notice.jobEnded(0, true);
        notice.runEnded();
        // Runs events for 300 ms so that the error reply to the notification can arrive while the
        // notifier still exists.
        waitUntil([] { return false; }, 300);
    }
    QDBusConnection::disconnectFromBus(name);
}
