// Adding files through the probe server, with a stand-in transcoder that has the real server:
// a bad file costs only itself, and a server that goes mid-add leaves the adding to finish
// with probes of their own.

#include "fake_prompter.h"
#include "jobs/file_addition.h"
#include "jobs/source_adder.h"
#include "jobs/source_probe.h"
#include "proc/probe_server_client.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "test_files.h"
#include "wait_until.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

class ServedAdditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        for (const char* folder : {"exe", "data", "src", "out"}) {
            QDir(temp.path()).mkpath(QString::fromLatin1(folder));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral(PROBE_STAND_IN), at("exe/Quodec")));
        testfiles::writeAll(at("profiles.ini"), "[Auto (*.mp4)]\r\nVideoSize=Auto\r\n");
        settings.profileFile = at("profiles.ini");
        settings.profileName = QStringLiteral("Auto (*.mp4)");
        settings.destination = at("out");
        settings.defaultDestination = at("out");
    }

    QString at(const char* relative) const { return temp.filePath(QString::fromLatin1(relative)); }

    // A source whose probe does what its first line says (see the stand-in), then prints a
    // length and a frame size.
    QString source(const QString& name, const QByteArray& first = {}) {
        const QString path = temp.filePath(QStringLiteral("src/") + name);
        testfiles::writeAll(path, first + "\nDuration: 00:00:20.00, start: 0\n"
                                          "Resolution:  320x 240\n");
        return path;
    }

    QStringList sources() const {
        QStringList names;
        for (int row = 0; row < jobs.rowCount(); ++row) {
            names << jobs.cell(row, JobListModel::SourceColumn);
        }
        return names;
    }

    // Runs the adding to its end; false when it did not end in time.
    bool addAll(const QStringList& paths, const std::function<void(const QString&)>& each = {}) {
        FileAddition addition(
            at("exe"), adder.dummyPath(),
            [&](const QString& path, const ProbeOutcome& outcome) {
                adder.accept(path, outcome, settings);
                if (each) {
                    each(path);
                }
            },
            2);
        addition.setProbeTimeLimit(probeLimitMs);
        addition.setProbeServer(&server);
        // Probes before the server is ready run the tool themselves: these tests wait for it.
        server.prepare();
        if (!waitUntil([this] { return server.isReady(); }, 10000)) {
            return false;
        }
        QEventLoop loop;
        QObject::connect(&addition, &FileAddition::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        addition.start(paths);
        if (!addition.isFinished()) {
            loop.exec();
        }
        return addition.isFinished();
    }

    QTemporaryDir temp;
    JobListModel jobs;
    FakePrompter prompter;
    SourceAdder adder{jobs, prompter, temp.filePath(QStringLiteral("exe")),
                      temp.filePath(QStringLiteral("data")), [](const QString&) {}};
    ProbeServerClient server{temp.filePath(QStringLiteral("exe"))};
    AddSettings settings;
    int probeLimitMs = SourceProbe::TimeLimitMs;
};

} // namespace

TEST_F(ServedAdditionTest, ACrashingAndAHangingFileAmongTwentyRefuseOnlyThemselves) {
    probeLimitMs = 3000; // long enough for a loaded machine, short for a test
    QStringList paths;
    QStringList good;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("clip%1.flv").arg(i, 2, 10, QLatin1Char('0'));
        const QByteArray first = i == 4 ? "crash" : i == 13 ? "hang" : "";
        paths << source(name, first);
        if (first.isEmpty()) {
            good << name;
        }
    }
    qint64 serverAtStart = 0;
    ASSERT_TRUE(addAll(paths, [&](const QString&) {
        if (serverAtStart == 0) {
            serverAtStart = server.serverProcessId();
        }
    }));

    EXPECT_EQ(sources(), good);
    const auto refusal = [](const QString& path) {
        return QStringLiteral("Video or audio file: \"") + path +
               QStringLiteral("\"  is not valid and fails to load. ");
    };
    EXPECT_EQ(prompter.texts(QStringLiteral("information")),
              (QStringList{refusal(paths.at(4)), refusal(paths.at(13))}));
    EXPECT_EQ(prompter.details(QStringLiteral("information")),
              (QStringList{QStringLiteral("The transcoder stopped unexpectedly."),
                           QStringLiteral("The transcoder did not answer in 10 s.")}));
    // One server did all of it: the bad files took none of it down.
    EXPECT_NE(serverAtStart, 0);
    EXPECT_EQ(server.serverProcessId(), serverAtStart);
}

TEST_F(ServedAdditionTest, AServerKilledMidAddLeavesTheRestToProbesOfTheirOwn) {
    QStringList paths;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        names << QStringLiteral("clip%1.flv").arg(i);
        paths << source(names.last(), "slow");
    }
    qint64 killed = 0;
    ASSERT_TRUE(addAll(paths, [&](const QString& path) {
        // Two probes are under way in the server's children when it goes.
        if (path == paths.at(2) && server.serverProcessId() != 0) {
            killed = server.serverProcessId();
            ::kill(static_cast<pid_t>(killed), SIGKILL);
        }
    }));
    EXPECT_NE(killed, 0);
    EXPECT_EQ(sources(), names);
    EXPECT_TRUE(prompter.shown.empty());
}
