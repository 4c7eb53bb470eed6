#pragma once

// What the benches that drive the application's own classes share: time figures, a prompter
// that prints its boxes, and the delay of events posted to the user-interface thread.

#include "platform/prompter.h"
#include "records/start_record.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// The folders an adding bench works in, made below `work`: its sources, the application's
// data and the outputs.
struct WorkFolders {
    QString sources;
    QString data;
    QString out;
};
inline WorkFolders makeWorkFolders(const QTemporaryDir& work) {
    WorkFolders folders{work.filePath(QStringLiteral("sources")),
                        work.filePath(QStringLiteral("data")),
                        work.filePath(QStringLiteral("out"))};
    for (const QString& folder : {folders.sources, folders.data, folders.out}) {
        QDir().mkpath(folder);
    }
    return folders;
}

// A 320x240 job of the built-in profiles' kind (768 kbps video, AAC sound) over the whole of
// `source`, `length` long, in `codec`.
inline std::unique_ptr<TStartRecord> jobRecord(const QString& source, const QString& length,
                                               const QString& codec, const QString& output) {
    auto r = std::make_unique<TStartRecord>();
    r->SourcePath = source;
    r->SourceDuration = length;
    r->StartTime = QStringLiteral("00:00:00");
    r->Duration = length;
    r->OutputExt = QStringLiteral(".mp4");
    r->Width = 320;
    r->Height = 240;
    r->VideoSize = QStringLiteral("320*240");
    r->VFR = QStringLiteral("Auto");
    r->VideoCodec = codec;
    r->VBR = QStringLiteral("768 kbps");
    r->ASR = QStringLiteral("44100 Hz");
    r->AC = QStringLiteral("2 Channels Stereo");
    r->AudioCodec = QStringLiteral("aac");
    r->ABR = QStringLiteral("128 kbps");
    r->ZoomMode = 0;
    r->OutputPath = output;
    return r;
}

using Clock = std::chrono::steady_clock;

inline double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Prints every box on standard error instead of showing it (its first 300 characters: a box
// may list thousands of files), counts them, and answers every question with `answer`.
class PrintingPrompter final : public Prompter {
public:
    int shown = 0;
    bool answer = false;
    void message(const QString& text, const QString&) override { print(text); }
    void information(const QString& text, const QString&) override { print(text); }
    bool confirm(const QString& text, const QString&, Default) override {
        print(text);
        return answer;
    }
    void error(const QString& text) override { print(text); }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&, const QString&) override { return {}; }

private:
    void print(const QString& text) {
        ++shown;
        std::fprintf(stderr, "message box: %s\n", qPrintable(text.left(300)));
    }
};

// From its construction to stop(), another thread posts a stamped event to the calling
// (user-interface) thread every 5 ms while `counting` says so, and the delays until each
// event is handled there are kept: how soon the window would answer.
class PostedEventDelays final {
public:
    explicit PostedEventDelays(std::function<bool()> counting)
        : counting_(std::move(counting))
        , poster_([this] { post(); }) {}
    ~PostedEventDelays() { stop(); }
    PostedEventDelays(const PostedEventDelays&) = delete;
    PostedEventDelays& operator=(const PostedEventDelays&) = delete;

    void stop() {
        stopped_ = true;
        if (poster_.joinable()) {
            poster_.join();
        }
    }

    // The delays so far; call after stop() and once more through the event loop.
    std::vector<double> delays() {
        const std::lock_guard<std::mutex> hold(lock_);
        return delays_;
    }

private:
    void post() {
        while (!stopped_) {
            if (counting_()) {
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(
                    &receiver_,
                    [this, posted] {
                        if (!counting_()) {
                            return;
                        }
                        const double delay = milliseconds(Clock::now() - posted);
                        const std::lock_guard<std::mutex> hold(lock_);
                        delays_.push_back(delay);
                    },
                    Qt::QueuedConnection);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::function<bool()> counting_;
    QObject receiver_;
    std::mutex lock_;
    std::vector<double> delays_;
    std::atomic<bool> stopped_{false};
    std::thread poster_;
};

} // namespace bench
