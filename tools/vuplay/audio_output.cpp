#include "audio_output.h"

#include <cstring>
#include <string_view>

namespace vuplay {

namespace {

// About 23 ms at 44.1 kHz: short enough for the clock, long enough not to starve.
constexpr Uint16 DeviceBufferFrames = 1024;

} // namespace

AudioOutput::AudioOutput(AudioBuffer& buffer, MediaClock& clock)
    : buffer_(buffer)
    , clock_(clock) {}

AudioOutput::~AudioOutput() {
    device_.reset(); // stops the callback before the subsystem goes
}

std::string AudioOutput::open(const AudioFormat& format) {
    subsystem_ = std::make_unique<sdl::Subsystem>(SDL_INIT_AUDIO);
    if (!subsystem_->ok()) {
        std::string problem = SDL_GetError();
        subsystem_.reset();
        return problem.empty() ? "no audio driver" : problem;
    }
    // The dummy driver has no device behind it: the system clock is the better master.
    if (std::string_view(SDL_GetCurrentAudioDriver()) == "dummy") {
        subsystem_.reset();
        return "the dummy audio driver plays nothing";
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = DeviceBufferFrames;
    wanted.callback = &AudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to what the device wants, the decoder need not know.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        std::string problem = SDL_GetError();
        subsystem_.reset();
        return problem.empty() ? "no audio device" : problem;
    }
    device_ = std::make_unique<sdl::AudioDevice>(id);
    latency_ = 2.0 * obtained.samples / obtained.freq;
    return {};
}

void AudioOutput::setPaused(bool paused) {
    if (device_) {
        SDL_PauseAudioDevice(device_->id(), paused ? 1 : 0);
    }
}

std::string AudioOutput::driverName() const {
    const char* name = subsystem_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "none";
}

void AudioOutput::callback(void* self, Uint8* stream, int length) {
    static_cast<AudioOutput*>(self)->fill(stream, length);
}

void AudioOutput::fill(Uint8* stream, int length) {
    const auto size = static_cast<std::size_t>(length);
    const AudioBuffer::ReadResult read = buffer_.read(stream, size);
    // A short buffer is filled with silence; S16 silence is zero.
    std::memset(stream + read.bytes, 0, size - read.bytes);
    if (read.bytes > 0) {
        clock_.set(read.endSeconds - latency_, MediaClock::TimePoint::clock::now());
    }
}

} // namespace vuplay
