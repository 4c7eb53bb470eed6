// Time from Play to the first picture inside the preview panel, and from a release on the
// seek bar to the new player's first picture, with the real player on an X display. Prints
// figures (median and worst of the runs); asserts nothing.
//
// Usage: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/preview_bench [RUNS]
// The goal for both is 300 ms for a local FLV.
#include "app/mainfrm.h"
#include "dest/folder_opener.h"
#include "platform/prompter.h"
#include "preview/preview_controller.h"
#include "proc/process_killer.h"
#include "records/job_list_model.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The bench answers nothing and ends nothing by name: its own players end by their quit key.
class Silent final : public Prompter, public ProcessKiller, public FolderOpener {
public:
    void message(const QString& text, const QString&) override { report(text); }
    void information(const QString& text, const QString&) override { report(text); }
    bool confirm(const QString&, const QString&, Default) override { return false; }
    void error(const QString& text) override { report(text); }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&, const QString&) override { return {}; }
    bool killByName(const QString&) override { return false; }
    bool openFolder(const QString&) override { return true; }

private:
    static void report(const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
};

// True once the embedded player shows something other than black.
bool pictureShown(PreviewController& preview) {
    const quint32 window = preview.playerWindow();
    if (window == 0) {
        return false;
    }
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if ((image.pixel(x, y) & 0xffffff) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Milliseconds until the picture shows, or -1 after 5 s.
double waitForPicture(PreviewController& preview, const QElapsedTimer& clock) {
    while (clock.elapsed() < 5000) {
        QApplication::processEvents();
        if (pictureShown(preview)) {
            return clock.nsecsElapsed() / 1e6;
        }
        QThread::msleep(2);
    }
    return -1;
}

void print(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto failed = std::count(times.begin(), times.end(), -1.0);
    times.erase(std::remove(times.begin(), times.end(), -1.0), times.end());
    if (times.empty()) {
        std::printf("%-28s no picture in %ld runs\n", what, static_cast<long>(failed));
        return;
    }
    std::printf("%-28s median %6.1f ms  worst %6.1f ms  (%zu runs, %ld without a picture)\n", what,
                times[times.size() / 2], times.back(), times.size(), static_cast<long>(failed));
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run under xvfb-run.\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir temp;
    const QString clip = temp.filePath(QStringLiteral("clip.flv"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                           QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=320x240:rate=25:duration=30"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=30"), QStringLiteral("-c:v"),
                           QStringLiteral("flv1"), QStringLiteral("-g"), QStringLiteral("50"),
                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), clip}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip.\n");
        return 1;
    }

    Silent silent;
    MainWindowServices services;
    services.prompter = &silent;
    services.killer = &silent;
    services.folderOpener = &silent;
    services.exeDir = QStringLiteral(MOVARO_EXE_DIR);
    services.home = temp.filePath(QStringLiteral("home"));
    QDir().mkpath(services.home);
    TForm1 window(services);
    window.show();
    window.addFiles({clip});
    if (window.jobs().rowCount() != 1) {
        std::fprintf(stderr, "The clip could not be added.\n");
        return 1;
    }
    PreviewController& preview = window.preview();
    auto* bar = window.findChild<QSlider*>(QStringLiteral("TrackBar1"));

    std::vector<double> play;
    std::vector<double> seek;
    for (int i = 0; i < runs; ++i) {
        preview.stopBtnClick();
        QThread::msleep(200);
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        preview.previewBtnClick();
        play.push_back(waitForPicture(preview, clock));

        // A release on the seek bar at a second between key frames.
        bar->setValue(5 + 2 * i % 20 + 1);
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        clock.restart();
        QApplication::sendEvent(bar, &release);
        seek.push_back(waitForPicture(preview, clock));
    }
    preview.stopBtnClick();
    print("Play to first picture", play);
    print("Seek release to new picture", seek);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) {
        std::printf("(goal: 300 ms each; machine load: %s)\n",
                    load.readAll().split(' ').mid(0, 3).join(' ').constData());
    }
    // Let the last player end before the window goes.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return 0;
}
