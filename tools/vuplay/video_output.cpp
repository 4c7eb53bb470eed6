#include "video_output.h"

#include "geometry.h"

namespace vuplay {

namespace {

constexpr int ConnectAttempts = 5;
constexpr Uint32 ConnectRetryMs = 20;

} // namespace

VideoOutput::~VideoOutput() {
    texture_.reset();
    renderer_.reset();
    window_.reset();
    guard_.reset();
}

std::string VideoOutput::open(const char* title, int width, int height) {
    // The application finds, embeds and steers the window through X11 (XWayland included);
    // any other video driver would give a window it cannot reach.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // Otherwise SDL makes a hidden OpenGL window first, to see whether the graphics card
    // would draw faster; that costs hundreds of milliseconds before the first picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A busy X server sometimes turns a connection away (EAGAIN); it takes the next one.
    for (int attempt = 1; attempt <= ConnectAttempts; ++attempt) {
        subsystem_ = std::make_unique<sdl::Subsystem>(SDL_INIT_VIDEO);
        if (subsystem_->ok()) {
            break;
        }
        subsystem_.reset();
        if (attempt == ConnectAttempts) {
            return SDL_GetError();
        }
        SDL_Delay(ConnectRetryMs);
    }
    window_.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE));
    if (!window_) {
        return SDL_GetError();
    }
    guard_ = std::make_unique<XWindowGuard>(window_.get());
    // The software renderer starts in no time and keeps working in a re-parented window;
    // a preview is small enough not to need the graphics card.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) {
        return SDL_GetError();
    }
    redraw();
    return {};
}

void VideoOutput::abandon() {
    // What SDL holds for the window is left to the end of the process on purpose.
    static_cast<void>(texture_.release());
    static_cast<void>(renderer_.release());
    static_cast<void>(window_.release());
    if (subsystem_) {
        subsystem_->abandon();
    }
}

void VideoOutput::show(const AVFrame& picture) {
    if (!picture_) {
        picture_.reset(av_frame_alloc());
    }
    if (picture_) {
        av_frame_unref(picture_.get());
        av_frame_ref(picture_.get(), &picture);
    }
    redraw();
}

void VideoOutput::redraw() {
    if (!renderer_) {
        return;
    }
    const AVFrame* picture = picture_.get();
    int areaWidth = 0;
    int areaHeight = 0;
    if (picture != nullptr && picture->width > 0 &&
        SDL_GetRendererOutputSize(renderer_.get(), &areaWidth, &areaHeight) == 0) {
        const double sar =
            picture->sample_aspect_ratio.num > 0 ? av_q2d(picture->sample_aspect_ratio) : 0.0;
        const Rect fit = fitRect(areaWidth, areaHeight, picture->width, picture->height, sar);
        target_ = {fit.x, fit.y, fit.w, fit.h};
        if (!updateTexture(fit.w, fit.h)) {
            texture_.reset();
        }
    }
    present();
}

bool VideoOutput::updateTexture(int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const AVFrame& picture = *picture_;
    // Scaling here, to the exact size on screen, leaves SDL a plain copy to do.
    scaler_.reset(sws_getCachedContext(scaler_.release(), picture.width, picture.height,
                                       static_cast<AVPixelFormat>(picture.format), width, height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return false;
    }
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_BGRA32,
                                         SDL_TEXTUREACCESS_STREAMING, width, height));
        if (!texture_) {
            return false;
        }
        textureWidth_ = width;
        textureHeight_ = height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    uint8_t* planes[4] = {static_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, planes, strides);
    SDL_UnlockTexture(texture_.get());
    return true;
}

void VideoOutput::present() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (texture_) {
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target_);
    }
    SDL_RenderPresent(renderer_.get());
}

} // namespace vuplay
