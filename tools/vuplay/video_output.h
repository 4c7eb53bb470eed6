#pragma once

#include "av_ptr.h"
#include "sdl_ptr.h"
#include "x_window_guard.h"

#include <memory>
#include <string>

namespace vuplay {

// The player's window: shows pictures scaled into it with their aspect kept, on black.
class VideoOutput final {
public:
    VideoOutput() = default;
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Creates and shows the window, black. Returns why it cannot, or an empty text.
    std::string open(const char* title, int width, int height);
    // Shows a picture and keeps a reference to it for redrawing.
    void show(const AVFrame& picture);
    // Draws the last picture again (or black), for a resize or an exposure.
    void redraw();

    XWindowGuard* guard() const { return guard_.get(); }

    // Gives up the window after another program destroyed it, without the SDL clean-up that
    // would wait forever for the dead window. Only for a process about to end.
    void abandon();

private:
    void present();
    bool updateTexture(int width, int height);

    std::unique_ptr<sdl::Subsystem> subsystem_;
    // Destroyed after the window, so that the errors of its destruction are still caught.
    std::unique_ptr<XWindowGuard> guard_;
    sdl::WindowPtr window_;
    sdl::RendererPtr renderer_;
    sdl::TexturePtr texture_;
    SDL_Rect target_{};
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    av::SwsPtr scaler_;
    av::FramePtr picture_; // the picture on screen
};

} // namespace vuplay
