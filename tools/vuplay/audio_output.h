#pragma once

#include "audio_buffer.h"
#include "audio_format.h"
#include "media_clock.h"
#include "sdl_ptr.h"

#include <memory>
#include <string>

namespace vuplay {

// Plays the audio buffer through SDL's default audio device. Each time the device takes
// samples it sets the media clock to the time of the sample being heard, which makes the
// sound the master the picture follows.
class AudioOutput final {
public:
    AudioOutput(AudioBuffer& buffer, MediaClock& clock);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device, paused. Returns why it cannot (no audio driver or device; SDL's
    // dummy driver counts as none), or an empty text.
    std::string open(const AudioFormat& format);
    bool isOpen() const { return device_ != nullptr; }
    void setPaused(bool paused);
    // The SDL audio driver in use, for diagnostics.
    std::string driverName() const;

private:
    static void callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);

    AudioBuffer& buffer_;
    MediaClock& clock_;
    std::unique_ptr<sdl::Subsystem> subsystem_;
    std::unique_ptr<sdl::AudioDevice> device_;
    // Seconds between handing samples to SDL and hearing them: this buffer and the one
    // the device is playing.
    double latency_ = 0;
};

} // namespace vuplay
