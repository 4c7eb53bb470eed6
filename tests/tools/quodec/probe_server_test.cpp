// The transcoder's probe server, driven the way the application drives it: a served probe
// prints what the same probe prints when the tool is started for it alone, ends the same way,
// keeps no descriptor of another probe, runs again alone when its worker dies, and no process
// of it outlives the server's end.

#include "damaged_flv.h"
#include "jobs/source_probe.h"
#include "proc/probe_server_client.h"
#include "proc/quodec_contract.h"
#include "quodec_runner.h"
#include "test_files.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

class ProbeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath(QStringLiteral("stand-in"));
        ASSERT_TRUE(QFile::link(QStringLiteral(PROBE_STAND_IN), standIn() + "/Quodec"));
    }

    QString path(const QString& name) const { return temp.filePath(name); }

    // Probes before the server is ready run the tool themselves: these tests wait for it.
    static void makeReady(ProbeServerClient& server) {
        server.prepare();
        ASSERT_TRUE(waitUntil([&server] { return server.isReady(); }, 10000));
    }
    QString standIn() const { return temp.filePath(QStringLiteral("stand-in")); }

    // One probe to its end, as the application runs it.
    ProbeOutcome probe(const QString& exeDir, const QString& source, ProbeServerClient* server,
                       int limitMs = SourceProbe::TimeLimitMs) {
        SourceProbe probe(exeDir, source, path(QStringLiteral("inadd.wmv")));
        probe.setServer(server);
        probe.setTimeLimit(limitMs);
        probe.start();
        EXPECT_TRUE(waitUntil([&probe] { return probe.isDone(); }, 60000));
        return probe.outcome();
    }

    QTemporaryDir temp;
};

// What two runs of the same probe share: progress lines come by the clock (one per interval)
// and carry wall-time figures (fps, speed), so of each run of them the last is kept without
// those figures, and the note of what publishing took without its time; the media libraries'
// remarks ("[flv] ...") come from the decoding threads in an order and number that differ
// between two runs of the tool itself, so they are left out. The rest must be the same to the
// byte.
QString sharedText(const QString& text) {
    static const QRegularExpression line(QStringLiteral("[^\\r\\n]*(?:[\\r\\n]|$)"));
    static const QRegularExpression figures(
        QStringLiteral("(fps|speed)=\\s*[0-9.]+|(published in) [0-9.]+"));
    QStringList kept;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        QString part = it.next().captured();
        const bool afterProgress =
            !kept.isEmpty() && kept.last().startsWith(QStringLiteral("frame="));
        // A line after a progress line starts with a line feed of its own.
        if (part.isEmpty() || part.startsWith(QLatin1Char('[')) ||
            part.startsWith(QStringLiteral("(further library messages")) ||
            (afterProgress && part == QStringLiteral("\n"))) {
            continue;
        }
        if (part.startsWith(QStringLiteral("frame=")) && afterProgress) {
            kept.removeLast();
        }
        kept << part.replace(figures, QStringLiteral("\\1\\2=?"));
    }
    return kept.join(QString());
}

const char* endName(ProbeOutcome::End end) {
    static const char* const names[] = {"Finished", "NotStarted", "Crashed",
                                        "Silent",   "TimedOut",   "Cancelled"};
    return names[static_cast<int>(end)];
}

// The children of a process, from the process table.
std::vector<pid_t> childrenOf(qint64 parent) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        const QByteArray stat = testfiles::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent) {
            found.push_back(pid);
        }
    }
    return found;
}

// Descriptor number -> what it refers to ("/dev/null", "pipe:[1234]" ...).
std::map<int, QString> descriptorsOf(pid_t pid) {
    std::map<int, QString> found;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        found[fd.toInt()] = QString::fromLatin1(target, length > 0 ? length : 0);
    }
    return found;
}

int threadsOf(qint64 pid) {
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// The children of `server` that are probing now: they hold a probe's output (a child alone
// prints into it, a worker holds it beside the memory file it prints into) and no longer the
// server's own descriptors, which a child holds from its fork until its first step.
std::vector<pid_t> probingChildren(qint64 server) {
    std::vector<pid_t> found;
    for (const pid_t child : childrenOf(server)) {
        bool output = false;
        bool forking = false;
        for (const auto& [fd, target] : descriptorsOf(child)) {
            output = output || target.startsWith(QStringLiteral("pipe:"));
            forking = forking || target == QStringLiteral("anon_inode:[signalfd]");
        }
        if (output && !forking) {
            found.push_back(child);
        }
    }
    return found;
}

// Gone: no such process, or one that has ended and waits to be reaped.
bool gone(pid_t pid) {
    const QByteArray stat = testfiles::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

TEST_F(ProbeServerTest, ServedProbesOfTheTranscoderTellWhatItsOwnProbesTell) {
    fixtures::ClipShape shape;
    shape.seconds = 3.0;
    shape.width = 400;
    shape.height = 300;
    ASSERT_TRUE(fixtures::makeClip(path(QStringLiteral("clip.flv")), shape));
    const QByteArray clip = testfiles::readAll(path(QStringLiteral("clip.flv")));
    testfiles::writeAll(path(QStringLiteral("damaged.flv")),
                        damaged_flv::flippedBytes(clip, 7, 200));
    testfiles::writeAll(path(QStringLiteral("cut.flv")), clip.left(clip.size() / 3));
    testfiles::writeAll(path(QStringLiteral("notes.flv")), "These are notes, not a video.\n");
    testfiles::writeAll(path(QStringLiteral("empty.flv")), {});
    testfiles::writeAll(path(QStringLiteral("été \"q\" $(x).flv")), clip);
    // A name that is not UTF-8, as Qt reads it (the application reaches such files through a
    // link of its own; here both probes must fail alike).
    const QByteArray raw = QFile::encodeName(temp.path()) + "/caf\xe9.flv";
    FILE* file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fwrite(clip.constData(), 1, static_cast<size_t>(clip.size()), file);
    std::fclose(file);

    const QString sources[] = {
        path(QStringLiteral("clip.flv")),
        path(QStringLiteral("damaged.flv")),
        path(QStringLiteral("cut.flv")),
        path(QStringLiteral("notes.flv")),
        path(QStringLiteral("empty.flv")),
        path(QStringLiteral("été \"q\" $(x).flv")),
        QFile::decodeName(raw),
        path(QStringLiteral("missing.flv")),
    };
    ProbeServerClient server(fixtures::exeDir());
    makeReady(server);
    qint64 serverPid = 0;
    int lightProbes = 0;
    for (const QString& source : sources) {
        const ProbeOutcome own = probe(fixtures::exeDir(), source, nullptr);
        const ProbeOutcome served = probe(fixtures::exeDir(), source, &server);
        if (serverPid == 0) {
            serverPid = server.serverProcessId();
        }
        // A plain FLV file is described from its tags: the text about the input is the same,
        // and the file's own probe then goes on to its scratch output.
        QString ownText = sharedText(own.output);
        QString servedText = sharedText(served.output);
        const qsizetype light =
            servedText.indexOf(QStringLiteral("note: read from the input's tags"));
        if (light >= 0) {
            ++lightProbes;
            servedText.truncate(light);
            ownText.truncate(ownText.indexOf(QStringLiteral("Output: ")));
        }
        EXPECT_EQ(servedText.toStdString(), ownText.toStdString()) << source.toStdString();
        const ProbeReport servedReport = ParseProbeOutput(served.output);
        const ProbeReport ownReport = ParseProbeOutput(own.output);
        EXPECT_EQ(servedReport.verdict, ownReport.verdict) << source.toStdString();
        EXPECT_EQ(servedReport.durationText, ownReport.durationText) << source.toStdString();
        EXPECT_EQ(servedReport.width, ownReport.width) << source.toStdString();
        EXPECT_EQ(servedReport.height, ownReport.height) << source.toStdString();
        EXPECT_EQ(FailureCause(served.output), FailureCause(own.output)) << source.toStdString();
        EXPECT_STREQ(endName(served.end), endName(own.end)) << source.toStdString();
        EXPECT_EQ(served.exitCode, own.exitCode) << source.toStdString();
    }
    EXPECT_GE(lightProbes, 2) << "the plain files were described from their tags";
    // The good file really was read, and one server served every probe.
    EXPECT_TRUE(probe(fixtures::exeDir(), sources[0], &server)
                    .output.contains(QStringLiteral("Resolution:  400x 300")));
    EXPECT_NE(serverPid, 0);
    EXPECT_EQ(server.serverProcessId(), serverPid);
    // Its codecs opened once before forking, the server still runs on one thread.
    EXPECT_EQ(threadsOf(serverPid), 1);
    ::unlink(raw.constData());
}

TEST_F(ProbeServerTest, CrashesHangsAndCancelsEndAsWhenTheToolRunsAlone) {
    testfiles::writeAll(path(QStringLiteral("crash.flv")), "crash\n");
    testfiles::writeAll(path(QStringLiteral("hang.flv")), "hang\n");
    testfiles::writeAll(path(QStringLiteral("good.flv")), "Duration: 00:00:05.00\n");
    const struct {
        const char* name;
        ProbeOutcome::End end;
    } cases[] = {
        {"crash.flv", ProbeOutcome::End::Crashed},
        {"hang.flv", ProbeOutcome::End::TimedOut},
        {"good.flv", ProbeOutcome::End::Finished},
        {"missing.flv", ProbeOutcome::End::Finished},
    };
    ProbeServerClient server(standIn());
    makeReady(server);
    for (const auto& c : cases) {
        const QString source = path(QString::fromLatin1(c.name));
        const ProbeOutcome own = probe(standIn(), source, nullptr, 3000);
        const ProbeOutcome served = probe(standIn(), source, &server, 3000);
        EXPECT_STREQ(endName(own.end), endName(c.end)) << c.name;
        EXPECT_STREQ(endName(served.end), endName(c.end)) << c.name;
        // What the tool left in its stdio buffer comes out at its end in both.
        EXPECT_EQ(served.output, own.output) << c.name;
        EXPECT_EQ(served.exitCode, own.exitCode) << c.name;
    }

    // Cancel: the server stops the child and the outcome says so.
    SourceProbe held(standIn(), path(QStringLiteral("hang.flv")), path(QStringLiteral("x.wmv")));
    held.setServer(&server);
    held.start();
    ASSERT_TRUE(
        waitUntil([&] { return probingChildren(server.serverProcessId()).size() == 1; }, 10000));
    held.cancel();
    ASSERT_TRUE(waitUntil([&] { return held.isDone(); }, 10000));
    EXPECT_STREQ(endName(held.outcome().end), "Cancelled");
}

TEST_F(ProbeServerTest, EachChildHoldsItsOwnOutputAndNothingElse) {
    testfiles::writeAll(path(QStringLiteral("good.flv")), "Duration: 00:00:05.00\n");
    testfiles::writeAll(path(QStringLiteral("a.flv")), "hold\n");
    testfiles::writeAll(path(QStringLiteral("b.flv")), "hold\n");
    ProbeServerClient server(standIn());
    makeReady(server);
    // A worker that has probed a file before holds nothing of it.
    EXPECT_EQ(probe(standIn(), path(QStringLiteral("good.flv")), &server).end,
              ProbeOutcome::End::Finished);
    std::vector<std::unique_ptr<SourceProbe>> probes;
    for (const char* name : {"a.flv", "b.flv"}) {
        probes.push_back(std::make_unique<SourceProbe>(standIn(), path(QString::fromLatin1(name)),
                                                       path(QStringLiteral("x.wmv"))));
        probes.back()->setServer(&server);
        probes.back()->start();
    }
    const qint64 serverPid = server.serverProcessId();
    // Each child: standard input, its printing place on standard output and error, a worker's
    // socket, and of the probes' outputs its own only.
    const auto faults = [&] {
        QStringList found;
        std::set<QString> outputs;
        const std::vector<pid_t> children = probingChildren(serverPid);
        if (children.size() != 2) {
            found << QStringLiteral("%1 children probing").arg(children.size());
        }
        for (const pid_t child : children) {
            const auto fds = descriptorsOf(child);
            if (fds.count(0) == 0 || fds.at(0) != QStringLiteral("/dev/null") ||
                fds.count(1) == 0 || fds.count(2) == 0 || fds.at(2) != fds.at(1)) {
                found << QStringLiteral("child %1: standard descriptors").arg(child);
            }
            int pipes = 0;
            for (const auto& [fd, target] : fds) {
                if (target.startsWith(QStringLiteral("pipe:"))) {
                    ++pipes;
                    outputs.insert(target);
                } else if (fd > 2 && !target.startsWith(QStringLiteral("socket:"))) {
                    found << QStringLiteral("child %1 holds %2").arg(child).arg(target);
                }
            }
            if (pipes != 1) {
                found << QStringLiteral("child %1 holds %2 outputs").arg(child).arg(pipes);
            }
        }
        if (outputs.size() != children.size()) {
            found << QStringLiteral("two children share an output");
        }
        // The server itself stays on one thread (so forking it is safe) and holds no output
        // but those of the probes in hand (to run one again if its worker dies).
        if (threadsOf(serverPid) != 1) {
            found << QStringLiteral("the server runs threads");
        }
        for (const auto& [fd, target] : descriptorsOf(static_cast<pid_t>(serverPid))) {
            if (target.startsWith(QStringLiteral("pipe:")) && outputs.count(target) == 0) {
                found << QStringLiteral("the server holds %1").arg(target);
            }
        }
        return found.join(QStringLiteral("; "));
    };
    waitUntil([&] { return faults().isEmpty(); }, 10000);
    EXPECT_EQ(faults().toStdString(), "");
    for (auto& probe : probes) {
        probe->cancel();
    }
    EXPECT_TRUE(waitUntil([&] { return probes[0]->isDone() && probes[1]->isDone(); }, 10000));
}

TEST_F(ProbeServerTest, AProbeWhoseWorkerDiesRunsAgainAlone) {
    // "flaky" crashes a process that has probed a file before, as something an earlier file
    // left behind might; alone it probes well.
    testfiles::writeAll(path(QStringLiteral("good.flv")), "Duration: 00:00:05.00\n");
    testfiles::writeAll(path(QStringLiteral("flaky.flv")), "flaky\nDuration: 00:00:07.00\n");
    ProbeServerClient server(standIn());
    makeReady(server);
    EXPECT_EQ(probe(standIn(), path(QStringLiteral("good.flv")), &server).end,
              ProbeOutcome::End::Finished);
    const ProbeOutcome own = probe(standIn(), path(QStringLiteral("flaky.flv")), nullptr);
    const ProbeOutcome served = probe(standIn(), path(QStringLiteral("flaky.flv")), &server);
    EXPECT_STREQ(endName(served.end), "Finished");
    EXPECT_EQ(served.output, own.output);
    // The next file goes to a fresh worker.
    EXPECT_EQ(probe(standIn(), path(QStringLiteral("good.flv")), &server).end,
              ProbeOutcome::End::Finished);
}

TEST_F(ProbeServerTest, NoProcessOfTheServerOutlivesItsEnd) {
    testfiles::writeAll(path(QStringLiteral("hold.flv")), "hold\n");
    // How the server can end: the application closes the channel (it ends or drops the
    // server), stops it as it stops its tools, or dies (the server then gets SIGTERM from
    // the kernel); or the server itself is killed outright.
    const struct {
        const char* how;
        int signal; // 0: the client goes
    } cases[] = {{"client goes", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto& c : cases) {
        auto server = std::make_unique<ProbeServerClient>(standIn());
        makeReady(*server);
        SourceProbe held(standIn(), path(QStringLiteral("hold.flv")),
                         path(QStringLiteral("x.wmv")));
        held.setServer(server.get());
        held.start();
        const auto serverPid = static_cast<pid_t>(server->serverProcessId());
        ASSERT_TRUE(waitUntil([&] { return probingChildren(serverPid).size() == 1; }, 10000))
            << c.how;
        const std::vector<pid_t> children = childrenOf(serverPid);
        ASSERT_EQ(children.size(), 1U) << c.how;
        if (c.signal == 0) {
            server.reset();
        } else {
            ::kill(serverPid, c.signal);
        }
        EXPECT_TRUE(waitUntil([&] { return gone(serverPid) && gone(children.front()); }, 10000))
            << c.how;
        if (c.signal != 0) {
            // The probe itself goes on, by a transcoder of its own; stop it.
            held.cancel();
            EXPECT_TRUE(waitUntil([&] { return held.isDone(); }, 10000)) << c.how;
        }
    }
}
