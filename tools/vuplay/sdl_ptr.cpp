/*
 * Pairs each successful SDL start or open with one release, skipping what failed or was abandoned.
 */
#include "sdl_ptr.h"

namespace sdl {

Subsystem::Subsystem(Uint32 flags)
    : flags_(flags)
    , ok_(SDL_InitSubSystem(flags) == 0) {}

Subsystem::~Subsystem() {
    if (ok_) {
        SDL_QuitSubSystem(flags_);
    }
}

AudioDevice::~AudioDevice() {
    if (id_ != 0) {
        SDL_CloseAudioDevice(id_);
    }
}

} // namespace sdl
