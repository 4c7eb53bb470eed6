#pragma once

#include "audio_buffer.h"
#include "audio_output.h"
#include "media_clock.h"
#include "media_queues.h"
#include "media_source.h"
#include "options.h"
#include "trace.h"
#include "video_output.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vuplay {

class AudioDecoder;
class Demuxer;
class VideoDecoder;

// The player: a demuxer thread and a decoder thread per stream feed bounded queues; the main
// thread runs the window, the keys and the timing of the pictures; SDL's audio thread plays
// the sound and keeps the clock.
class Player final {
public:
    Player(Options options, const Trace& trace);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays until told to quit. Returns the process exit code; a problem has been reported on
    // standard error by then.
    int run();

private:
    enum class Step { Continue, Quit, WindowLost };

    bool openSource();
    void startThreads();
    bool openWindow();
    void openSound();
    void stopThreads();

    Step handle(const SDL_Event& event);
    // Shows the next picture when it is due. Returns how long to wait for the next one, ms.
    int refreshPicture();
    void beginPlayback(double seconds);
    void togglePause();
    void reportProblem(const std::string& problem) const;

    Options options_;
    const Trace& trace_;
    MediaSource source_;
    MediaClock clock_;
    AudioFormat audioFormat_;

    std::unique_ptr<PacketQueue> videoPackets_;
    std::unique_ptr<PacketQueue> audioPackets_;
    std::unique_ptr<FrameQueue> frames_;
    std::unique_ptr<AudioBuffer> audioBuffer_;
    std::unique_ptr<Demuxer> demuxer_;
    std::unique_ptr<VideoDecoder> videoDecoder_;
    std::unique_ptr<AudioDecoder> audioDecoder_;
    std::vector<std::thread> threads_;

    VideoOutput video_;
    std::unique_ptr<AudioOutput> audio_;

    std::optional<VideoFrame> pending_; // the next picture to show, taken from the queue
    bool started_ = false;
    bool paused_ = false;
    bool endReported_ = false;
    double shownSeconds_ = 0;
};

} // namespace vuplay
