// The preview and the trim dialog's player under each window manager a user of Debian may
// run, and under none: each gets an X server of its own, with the manager on it, and the
// player tests of the real preview run there. A manager that is not installed or cannot
// start is skipped with its reason.
// With MOVARO_SHOT_DIR set, the player tests leave a picture of the screen there per manager.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "x11_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The player tests of the preview: embedding, keys, Stop, and the trim dialog's own player.
const char* const PlayerTests = "PreviewDisplay.PlayEmbeds*:PreviewDisplay.PauseHolds*:"
                                "PreviewDisplay.StopEnds*:PreviewDisplay.TrimPlays*";

// A process of this test's, ended when the test ends.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~Started() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    QString output() { return QString::fromLocal8Bit(process->readAll()); }
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class PlayerUnderWindowManager : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // The server writes the number of the display it found free on its output.
        server.process->setProgram(xvfb);
        server.process->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                                      QStringLiteral("-screen"), QStringLiteral("0"),
                                      QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
        server.process->setProcessChannelMode(QProcess::SeparateChannels);
        server.process->start();
        ASSERT_TRUE(server.process->waitForStarted());
        QByteArray number;
        ASSERT_TRUE(waitFor(
            [&] {
                server.process->waitForReadyRead(50);
                number += server.process->readAllStandardOutput();
                return number.contains('\n');
            },
            20000))
            << "Xvfb gave no display";
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        // The managers' and the window's settings and sockets stay in the test's folder.
        environment.insert(QStringLiteral("HOME"), temp.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           temp.filePath(QStringLiteral("home/.config")));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QDir().mkpath(temp.filePath(QStringLiteral("home/.config")));
        QDir().mkpath(temp.filePath(QStringLiteral("run")));
        QFile::setPermissions(temp.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the manager and waits until it has taken the screen; false (with the reason)
    // when it is not there or cannot start.
    bool startManager(const QString& name, QString* reason) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            *reason = name + QStringLiteral(" is not installed");
            return false;
        }
        manager.process->setProgram(program);
        manager.process->setProcessEnvironment(withSessionBus());
        manager.process->setProcessChannelMode(QProcess::MergedChannels);
        manager.process->start();
        if (!manager.process->waitForStarted()) {
            *reason = name + QStringLiteral(" could not be started");
            return false;
        }
        const fixtures::XConnection x(display.toStdString());
        const bool took = waitFor(
            [&] {
                return x.hasWindowManager() || manager.process->state() == QProcess::NotRunning;
            },
            20000);
        if (!took || !x.hasWindowManager()) {
            manager.process->waitForFinished(100);
            *reason = name + QStringLiteral(" did not take the screen: ") + manager.output();
            return false;
        }
        return true;
    }

    // xfwm4 reads its settings over D-Bus and cannot start without a session bus: the
    // managers get a private one, ended with the test (and what it started with it).
    QProcessEnvironment withSessionBus() {
        QProcessEnvironment managerEnvironment = environment;
        managerEnvironment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return managerEnvironment;
        }
        bus.process->setProgram(daemon);
        bus.process->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                                   QStringLiteral("--print-address=1")});
        bus.process->setProcessEnvironment(managerEnvironment);
        bus.process->start();
        QByteArray address;
        waitFor(
            [&] {
                bus.process->waitForReadyRead(50);
                address += bus.process->readAllStandardOutput();
                return address.contains('\n') || bus.process->state() == QProcess::NotRunning;
            },
            10000);
        if (!address.trimmed().isEmpty()) {
            managerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                      QString::fromLatin1(address.trimmed()));
        }
        return managerEnvironment;
    }

    QTemporaryDir temp;
    Started server;
    Started bus;
    Started manager;
    QString display;
    QProcessEnvironment environment;
};

TEST_P(PlayerUnderWindowManager, ThePreviewAndTheTrimPlayerShowInTheirPanels) {
    const QString name = QString::fromLatin1(GetParam());
    if (name != QStringLiteral("none")) {
        QString reason;
        if (!startManager(name, &reason)) {
            GTEST_SKIP() << reason.toStdString();
        }
    }
    QProcessEnvironment tests = environment;
    tests.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tests.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    const QString shots = environment.value(QStringLiteral("MOVARO_SHOT_DIR"));
    if (!shots.isEmpty()) {
        tests.insert(QStringLiteral("MOVARO_SHOT_DIR"), shots + QLatin1Char('/') + name);
        QDir().mkpath(shots + QLatin1Char('/') + name);
    }
    QProcess run;
    run.setProcessEnvironment(tests);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(PREVIEW_DISPLAY_TEST),
              {QStringLiteral("--gtest_filter=") + QString::fromLatin1(PlayerTests)});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(run.waitForFinished(300000)) << "the player tests did not end";
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // Every test ran: a filter that matched fewer would pass without trying.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Managers, PlayerUnderWindowManager,
                         ::testing::Values("none", "openbox", "icewm", "xfwm4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
