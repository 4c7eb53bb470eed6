#include "player.h"

#include "audio_decoder.h"
#include "demuxer.h"
#include "video_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vuplay {

namespace {

// The window title the application looks for.
constexpr char WindowTitle[] = "Preview";
// Used when neither the command line nor a video stream gives a window size.
constexpr int DefaultWidth = 320;
constexpr int DefaultHeight = 240;
// Decoded pictures waiting for their time: a few, each one a full picture in memory.
constexpr std::size_t FrameQueueCapacity = 8;
// Decoded sound waiting for the device, in seconds.
constexpr double AudioBufferSeconds = 0.5;
// Longest sleep of the main loop; keys and window events wake it earlier. Nothing wakes it
// from the other threads: SDL's wake-up is an X request of its own, which can still be on
// its way when the window is destroyed and then fails at exit.
constexpr int IdleWaitMs = 20;
// Sleep while the first picture is being decoded, short so that it shows at once.
constexpr int FirstPictureWaitMs = 2;
// A picture this close to its time is shown now rather than after another wait.
constexpr double ShowAhead = 0.002;

using Clock = MediaClock::TimePoint::clock;

} // namespace

Player::Player(Options options, const Trace& trace)
    : options_(std::move(options))
    , trace_(trace) {}

Player::~Player() {
    stopThreads();
    audio_.reset(); // the audio callback reads the buffer and sets the clock
}

int Player::run() {
    if (!openSource()) {
        return 1;
    }
    // Decoding starts while the window is being made: the first picture comes sooner.
    startThreads();
    if (!openWindow()) {
        return 1;
    }
    if (!source_.videoCodec()) {
        openSound();
        beginPlayback(options_.startSeconds); // sound alone, in a black window
    }

    while (true) {
        const int waitMs = refreshPicture();
        SDL_Event event;
        Step step = Step::Continue;
        if (SDL_WaitEventTimeout(&event, waitMs) != 0) {
            step = handle(event);
            while (step == Step::Continue && SDL_PollEvent(&event) != 0) {
                step = handle(event);
            }
        }
        if (step == Step::Continue && video_.guard() != nullptr && video_.guard()->windowLost()) {
            step = Step::WindowLost;
        }
        if (step == Step::Quit) {
            trace_.line("quit");
            return 0;
        }
        if (step == Step::WindowLost) {
            reportProblem("the window was destroyed by another program");
            video_.abandon();
            return 1;
        }
    }
}

bool Player::openSource() {
    const std::string problem = source_.open(options_.source);
    if (!problem.empty()) {
        std::fprintf(stderr, "Vuplay: %s: %s\n", options_.source.c_str(), problem.c_str());
        return false;
    }
    trace_.line("opened after_ms=%.1f", trace_.sinceStart());
    return true;
}

void Player::startThreads() {
    DecoderSetup setup;
    setup.startOffset = source_.startOffset();
    setup.startSeconds = options_.startSeconds;
    setup.firstKeySeconds = source_.firstKeySeconds();

    if (AVStream* stream = source_.videoStream()) {
        videoPackets_ = std::make_unique<PacketQueue>();
        frames_ = std::make_unique<FrameQueue>(FrameQueueCapacity);
        setup.codec = source_.videoCodec();
        setup.timeBase = stream->time_base;
        videoDecoder_ = std::make_unique<VideoDecoder>(setup, source_.nominalFrameDuration(),
                                                       *videoPackets_, *frames_);
    }
    if (AVStream* stream = source_.audioStream()) {
        const AVCodecContext* codec = source_.audioCodec();
        audioFormat_.rate = codec->sample_rate > 0 ? codec->sample_rate : audioFormat_.rate;
        audioFormat_.channels = std::clamp(codec->ch_layout.nb_channels, 1, 2);
        audioPackets_ = std::make_unique<PacketQueue>();
        audioBuffer_ = std::make_unique<AudioBuffer>(
            static_cast<std::size_t>(AudioBufferSeconds * audioFormat_.bytesPerSecond()),
            audioFormat_, options_.startSeconds);
        setup.codec = source_.audioCodec();
        setup.timeBase = stream->time_base;
        audioDecoder_ =
            std::make_unique<AudioDecoder>(setup, audioFormat_, *audioPackets_, *audioBuffer_);
    }
    demuxer_ = std::make_unique<Demuxer>(source_, videoPackets_.get(), audioPackets_.get(),
                                         options_.startSeconds);

    threads_.emplace_back([this] { demuxer_->run(); });
    if (videoDecoder_) {
        threads_.emplace_back([this] { videoDecoder_->run(); });
    }
    if (audioDecoder_) {
        threads_.emplace_back([this] { audioDecoder_->run(); });
    }
}

bool Player::openWindow() {
    int width = options_.width;
    int height = options_.height;
    if (const AVCodecContext* codec = source_.videoCodec()) {
        width = width > 0 ? width : codec->width;
        height = height > 0 ? height : codec->height;
    }
    width = width > 0 ? width : DefaultWidth;
    height = height > 0 ? height : DefaultHeight;

    const std::string problem = video_.open(WindowTitle, width, height);
    if (!problem.empty()) {
        std::fprintf(stderr, "Vuplay: cannot open the window: %s\n", problem.c_str());
        return false;
    }
    // Raw window-system events tell when another program destroys the window.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StopTextInput(); // keys are commands here, never text
    trace_.line("window id=0x%lx size=%dx%d after_ms=%.1f",
                video_.guard() != nullptr ? video_.guard()->windowId() : 0UL, width, height,
                trace_.sinceStart());
    return true;
}

void Player::openSound() {
    if (!audioBuffer_) {
        return;
    }
    audio_ = std::make_unique<AudioOutput>(*audioBuffer_, clock_);
    const std::string problem = audio_->open(audioFormat_);
    if (!problem.empty()) {
        // No sound to be had: the picture plays on the system clock.
        trace_.line("audio none (%s)", problem.c_str());
        audio_.reset();
        audioBuffer_->abort();
        audioPackets_->abort();
        return;
    }
    trace_.line("audio driver=%s", audio_->driverName().c_str());
}

void Player::stopThreads() {
    if (demuxer_) {
        demuxer_->stop();
    }
    for (auto* queue : {videoPackets_.get(), audioPackets_.get()}) {
        if (queue != nullptr) {
            queue->abort();
        }
    }
    if (frames_) {
        frames_->abort();
    }
    if (audioBuffer_) {
        audioBuffer_->abort();
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

Player::Step Player::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        return Step::Quit;
    case SDL_KEYDOWN:
        // Another program's quick press-release-press can look like auto-repeat to SDL:
        // repeated key presses count as presses.
        if (event.key.keysym.sym == SDLK_q) {
            return Step::Quit;
        }
        if (event.key.keysym.sym == SDLK_p) {
            togglePause();
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            video_.redraw();
        }
        break;
    case SDL_SYSWMEVENT:
        if (video_.guard() != nullptr && event.syswm.msg != nullptr) {
            video_.guard()->inspect(*event.syswm.msg);
        }
        break;
    default:
        break;
    }
    return Step::Continue;
}

int Player::refreshPicture() {
    if (!frames_) {
        return IdleWaitMs;
    }
    if (!pending_) {
        pending_ = frames_->tryPop();
    }
    if (!pending_) {
        if (!started_ && !frames_->done()) {
            return FirstPictureWaitMs;
        }
        if (!started_) {
            // A video stream without a single picture: the sound alone, as without video.
            openSound();
            beginPlayback(options_.startSeconds);
        }
        if (frames_->done() && !endReported_) {
            endReported_ = true; // the last picture stays until the player is told to quit
            trace_.line("end seconds=%.3f", shownSeconds_);
        }
        return IdleWaitMs;
    }
    if (!started_) {
        video_.show(*pending_->frame);
        shownSeconds_ = pending_->seconds;
        trace_.line("first-frame seconds=%.3f after_ms=%.1f wall_ns=%lld", shownSeconds_,
                    trace_.sinceStart(), Trace::wallClockNanoseconds());
        pending_.reset();
        // Looking for an audio device can take a while when there is none: after the first
        // picture, not before it.
        openSound();
        beginPlayback(shownSeconds_);
        return 0;
    }
    if (paused_) {
        return IdleWaitMs;
    }
    const double now = clock_.at(Clock::now());
    // Running late: skip pictures whose time is over when a newer one is waiting.
    while (now >= pending_->seconds + pending_->duration) {
        std::optional<VideoFrame> newer = frames_->tryPop();
        if (!newer) {
            break;
        }
        pending_ = std::move(newer);
    }
    const double wait = pending_->seconds - now;
    if (wait > ShowAhead) {
        return std::min(IdleWaitMs, static_cast<int>(std::ceil(wait * 1000)));
    }
    video_.show(*pending_->frame);
    shownSeconds_ = pending_->seconds;
    trace_.line("frame seconds=%.3f", shownSeconds_);
    pending_.reset();
    return 0;
}

void Player::beginPlayback(double seconds) {
    started_ = true;
    const auto now = Clock::now();
    clock_.set(seconds, now);
    if (!paused_) {
        clock_.resume(now);
        if (audio_) {
            audio_->setPaused(false);
        }
    }
}

void Player::togglePause() {
    paused_ = !paused_;
    // Before the first picture the start second is what will show.
    const double seconds = started_ ? shownSeconds_ : options_.startSeconds;
    if (paused_) {
        // Printed with or without --trace: it tells the application which picture stays on
        // screen, so a snapshot takes that one.
        std::printf("pause seconds=%.3f\n", seconds);
        std::fflush(stdout);
    } else {
        trace_.line("play seconds=%.3f", seconds);
    }
    if (!started_) {
        return; // playback begins paused or playing, as the last key said
    }
    const auto now = Clock::now();
    if (paused_) {
        clock_.pause(now);
    } else {
        clock_.resume(now);
    }
    if (audio_) {
        audio_->setPaused(paused_);
    }
}

void Player::reportProblem(const std::string& problem) const {
    std::fprintf(stderr, "Vuplay: %s\n", problem.c_str());
}

} // namespace vuplay
