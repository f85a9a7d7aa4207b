#include "engine/platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/loop/Player.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
// Out-of-range components are clamped before scaling, so the cast cannot wrap; 0.5 gives 127.5,
// which rounds to 128.
Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
bool Set(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return v && *v;
}
}  // namespace

Window::~Window() { Close(); }

bool Window::DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

bool Window::Open(const WindowOptions& options) {
    Close();
    error_.clear();
    options_ = options;
    if (!DisplayAvailable()) {
        error_ = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    // The engine reads the mouse and the fingers apart; SDL must not make one from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The tap that brings the window to the front is a tap of the app too, as on a phone.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Stop signals belong to the program (quillbay run ends on them with 128 + the signal).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The frame loop paces the frames; presenting does not wait for the display.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
#ifdef SDL_HINT_IME_SUPPORT_EXTENDED_TEXT
    // An input method's unfinished text longer than 32 bytes (a long pinyin sentence) arrives
    // whole, as SDL_TEXTEDITING_EXT.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
#endif
    // The software renderer presents straight into the window's own framebuffer (X11's shared
    // memory image). SDL's default puts an accelerated renderer behind it, which without a GPU
    // is Mesa's software GL: a 1920 x 1080 frame then took 10 ms to present instead of 0.4 ms.
    // An SDL_FRAMEBUFFER_ACCELERATION in the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("the video system does not start: ") + SDL_GetError();
        return false;
    }
    videoInit_ = true;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(options_.width, 1), std::max(options_.height, 1), flags);
    if (!window_) {
        error_ = std::string("the window does not open: ") + SDL_GetError();
        Close();
        return false;
    }
    if (!options_.softwareRenderer) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = std::string("the window has no renderer: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_RendererInfo info{};
    accelerated_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    UpdateSize();
    textInput_ = SDL_IsTextInputActive() == SDL_TRUE;
    textRect_ = {0, 0, 0, 0};
    SyncTextInput();
    return true;
}

void Window::UpdateSize() {
    int w = 1, h = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &w, &h);
    // If the renderer cannot tell its output size, one pixel per window coordinate is assumed.
    if (SDL_GetRendererOutputSize(renderer_, &pw, &ph) != 0) {
        pw = w;
        ph = h;
    }
    router_.SetWindowSize(w, h, pw, ph);
}

void Window::Close() {
    Detach();
    // The renderer belongs to the window and must go first; the video subsystem is shut down last.
    // The draw hook and the count of presented frames survive for a later Open.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    exposed_ = false;
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoInit_ = false;
    accelerated_ = false;
}

void Window::Attach(Player& player) {
    // Unhooks an earlier player, or the same one, so that a frame is not pumped and presented
    // twice. The player is kept as a raw pointer and must outlive the attachment.
    Detach();
    player_ = &player;
    router_.SetPlayer(&player);
    player.OnFrameBegin.Add(Event<>::Handler::Bind<&Window::OnFrameBegin>(this));
    player.OnFrameEnd.Add(Event<>::Handler::Bind<&Window::OnFrameEnd>(this));
}

void Window::Detach() {
    if (!player_) return;
    // Removal works by binding the same method and object again, so these handlers must mirror the
    // ones in Attach.
    player_->OnFrameBegin.Remove(Event<>::Handler::Bind<&Window::OnFrameBegin>(this));
    player_->OnFrameEnd.Remove(Event<>::Handler::Bind<&Window::OnFrameEnd>(this));
    router_.SetPlayer(nullptr);
    player_ = nullptr;
}

void Window::SyncTextInput() {
    // The platform's text input (and its input method) runs only while something takes text.
    const bool want = Input::textInputActive();
    if (want != textInput_) {
        textInput_ = want;
        if (want) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    if (want) {
        // Where the text is typed, in window coordinates (top-left origin).
        const Rect r = Input::textInputRect();
        const float sx = static_cast<float>(router_.pixelWidth()), sy = static_cast<float>(router_.pixelHeight());
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_Rect at{static_cast<int>(r.x * ww / sx), static_cast<int>((sy - r.yMax()) * wh / sy),
                    static_cast<int>(r.width * ww / sx), static_cast<int>(r.height * wh / sy)};
        if (at.x != textRect_.x || at.y != textRect_.y || at.w != textRect_.w || at.h != textRect_.h) {
            textRect_ = at;
            SDL_SetTextInputRect(&at);
        }
    }
}

void Window::PumpEvents() {
    if (!window_) return;
    SyncTextInput();
    const Uint32 id = SDL_GetWindowID(window_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT && e.window.windowID != id) continue;
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED) exposed_ = false;
        }
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The renderer knows the new size in pixels; the event has window coordinates.
            UpdateSize();
            router_.OnResized.Invoke(router_.pixelWidth(), router_.pixelHeight());
            continue;
        }
        router_.Route(e);
    }
}

// Callers check renderer_ first; a missing hook leaves just the clear colour.
void Window::Draw() {
    const Color c = options_.clearColor;
    SDL_SetRenderDrawColor(renderer_, Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
    SDL_RenderClear(renderer_);
    if (draw_) draw_(renderer_, router_.pixelWidth(), router_.pixelHeight());
}

void Window::Present() {
    if (!renderer_) return;
    Draw();
    SDL_RenderPresent(renderer_);
    ++presented_;
}

void Window::SetSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
}

std::vector<std::uint8_t> Window::ReadPixels(int& width, int& height) {
    width = height = 0;
    if (!renderer_) return {};
    Draw();
    width = router_.pixelWidth();
    height = router_.pixelHeight();
    // Rows are packed without padding, width * 4 bytes apart: 1280 x 720 pixels take 3,686,400
    // bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), width * 4) != 0) {
        // A failed read reports zero sizes along with the empty vector, so the two stay
        // consistent.
        width = height = 0;
        return {};
    }
    return pixels;
}

std::string Window::rendererName() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return {};
    return info.name ? info.name : "";
}

}  // namespace engine
