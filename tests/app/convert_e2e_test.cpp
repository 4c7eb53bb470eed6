// From added file to converted file with the real transcoder: files are probed and added,
// Start converts them, and the outputs are checked with ffprobe.
#include "app/mainfrm.h"
#include "dest/folder_opener.h"
#include "fake_prompter.h"
#include "jobs/job_list_model.h"
#include "media_fixtures.h"
#include "proc/process_killer.h"
#include "qt_printers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

class NoKiller final : public ProcessKiller {
public:
    bool killByName(const QString&) override { return false; }
};

class NoOpener final : public FolderOpener {
public:
    void openFolder(const QString&) override {}
};

// The transcoder children of this test process (started by the window under test).
std::vector<pid_t> transcoderChildren(const QString& exeDir) {
    std::vector<pid_t> children;
    const QString tool = QFileInfo(exeDir + QStringLiteral("/Quodec")).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Fields after the command name: state, then the parent's id.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == getpid() &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == tool) {
            children.push_back(pid);
        }
    }
    return children;
}

class ConvertEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QFileInfo::exists(fixtures::exeDir() + QStringLiteral("/Quodec")));
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.exeDir = fixtures::exeDir();
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.home);
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
        window->show();
    }

    QString source(const QString& name) const { return temp.filePath(name); }
    QString status(int row) const { return window->jobs().cell(row, JobListModel::StatusColumn); }

    // Presses Start; the run returns when every job has ended. A run that hangs fails.
    void runBatch() {
        bool finished = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, window.get(), [&finished] {
            if (!finished) {
                ADD_FAILURE() << "the batch did not end in time";
            }
        });
        limit.start(120000);
        window->findChild<QToolButton*>(QStringLiteral("startButton"))->click();
        finished = true;
    }

    QTemporaryDir temp;
    FakePrompter prompter;
    NoKiller killer;
    NoOpener opener;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
};

} // namespace

TEST_F(ConvertEndToEnd, AddsConvertsAndSkipsFinishedJobs) {
    fixtures::ClipSpec small;
    small.seconds = 2;
    small.width = 400;
    small.height = 300;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("one.flv")), small));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("two.flv"))));
    QFile text(source(QStringLiteral("notes.flv")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a video\n");
    text.close();

    window->addFiles({source(QStringLiteral("one.flv")), source(QStringLiteral("notes.flv")),
                      source(QStringLiteral("two.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    EXPECT_EQ(window->jobs().cell(0, JobListModel::SourceColumn), QStringLiteral("one.flv"));
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:00:02"));
    EXPECT_EQ(window->jobs().record(0).Width, 400);
    EXPECT_EQ(window->jobs().record(0).Height, 300);
    EXPECT_EQ(prompter.texts(QStringLiteral("information")),
              QStringList{QStringLiteral("Video or audio file: \"") +
                          source(QStringLiteral("notes.flv")) +
                          QStringLiteral("\"  is not valid and fails to load. ")});
    const QString destination = services.home + QStringLiteral("/TOVU");
    EXPECT_EQ(window->jobs().record(0).OutputPath.text(), destination + QStringLiteral("/one.mp4"));
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("startButton"))->isEnabled());

    runBatch();
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
    for (const QString& name : {QStringLiteral("one.mp4"), QStringLiteral("two.mp4")}) {
        const QString output = destination + QLatin1Char('/') + name;
        ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_name,width,height"),
                                  QStringLiteral("v:0")),
                  QStringLiteral("codec_name=mpeg4\nwidth=320\nheight=240\n"));
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_name,sample_rate,channels"),
                                  QStringLiteral("a:0")),
                  QStringLiteral("codec_name=aac\nsample_rate=44100\nchannels=2\n"));
    }

    // Finished jobs are left out of the next run: nothing is converted again.
    const QDateTime written = QFileInfo(destination + QStringLiteral("/one.mp4")).lastModified();
    runBatch();
    EXPECT_EQ(QDir(destination).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/one.mp4")).lastModified(), written);
}

TEST_F(ConvertEndToEnd, AKilledTranscoderFailsItsJobAndTheRunGoesOn) {
    fixtures::ClipSpec longer;
    longer.seconds = 10;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("long.flv")), longer));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("short.flv"))));
    window->addFiles({source(QStringLiteral("long.flv")), source(QStringLiteral("short.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);

    // As soon as the first job's transcoder runs, it dies.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (status(0).endsWith(QLatin1Char('%')) && status(0) != QStringLiteral("100%")) {
            const std::vector<pid_t> children = transcoderChildren(services.exeDir);
            for (pid_t pid : children) {
                ::kill(pid, SIGKILL);
            }
            if (!children.empty()) {
                watch.stop();
            }
        }
    });
    watch.start(20);
    runBatch();
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
}
