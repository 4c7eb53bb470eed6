#pragma once

// Owners for SDL objects, so every path out of a function releases what it created.

#include <SDL.h>

#include <memory>

namespace sdl {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// One initialised SDL subsystem, shut down again with its owner.
class Subsystem final {
public:
    explicit Subsystem(Uint32 flags);
    ~Subsystem();
    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;

    // False when the subsystem could not start; SDL_GetError() says why.
    bool ok() const { return ok_; }
    // Leaves the subsystem as it is when the owner goes: for a process about to end whose
    // shutdown would hang (SDL waits for its lost window to be unmapped).
    void abandon() { ok_ = false; }

private:
    Uint32 flags_;
    bool ok_;
};

// An opened audio device, closed with its owner.
class AudioDevice final {
public:
    AudioDevice() = default;
    explicit AudioDevice(SDL_AudioDeviceID id)
        : id_(id) {}
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_ = 0;
};

} // namespace sdl
