#include "app/DesktopPlayer.h"

#include "app/DesktopHost.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Screen.h"
#include "shell/core/Config.h"
#include "shell/start/Starter.h"
#include "shell/ui/UILayerManager.h"

namespace host {

namespace {
// The Screen's size the app was last fitted to.
struct FittedSize {
    int width = 0;
    int height = 0;
};
FittedSize& Fitted() {
    static FittedSize fitted;
    return fitted;
}
void NoteFitted() { Fitted() = {engine::Screen::width(), engine::Screen::height()}; }
}  // namespace

DesktopPlayer::DesktopPlayer(engine::Player& player) : player_(player) {
    // The start fits the app to the screen as it is now.
    NoteFitted();
    player_.OnFrameBegin.Add(engine::Event<>::Handler::Bind<&DesktopPlayer::OnFrameStep>(this));
    player_.OnLateUpdate.Add(engine::Event<>::Handler::Bind<&DesktopPlayer::OnFrameStep>(this));
}

DesktopPlayer::~DesktopPlayer() {
    player_.OnFrameBegin.Remove(engine::Event<>::Handler::Bind<&DesktopPlayer::OnFrameStep>(this));
    player_.OnLateUpdate.Remove(engine::Event<>::Handler::Bind<&DesktopPlayer::OnFrameStep>(this));
    if (auto host = std::dynamic_pointer_cast<DesktopHost>(host_.lock())) host->SetVisibleHeightSource(nullptr);
    window_.router().SetFilter(nullptr);
    window_.OnResized().Remove(engine::Event<int, int>::Handler::Bind<&DesktopPlayer::OnResized>(this));
    window_.Close();
    if (sound_ && &engine::AudioSystem::output() == sound_.get()) engine::AudioSystem::SetOutput(nullptr);
    if (sound_) sound_->Close();
}

bool DesktopPlayer::OpenWindow(const engine::WindowOptions& options) {
    if (!window_.Open(options)) return false;
    window_.OnResized().Add(engine::Event<int, int>::Handler::Bind<&DesktopPlayer::OnResized>(this));
    window_.Attach(player_);
    // The window may not have the size the layers were fitted to.
    RefitToScreen();
    return true;
}

bool DesktopPlayer::OpenSound() {
    if (!sound_) sound_ = engine::SdlAudioOutput::Install();
    return sound_ != nullptr;
}

void DesktopPlayer::OnResized(int, int) { RefitToScreen(); }

void DesktopPlayer::EnableTouchKeyboard() {
    panel_.SetEnabled(true);
    if (auto host = std::dynamic_pointer_cast<DesktopHost>(engine::HostBridge::Current())) {
        host->SetVisibleHeightSource([this] { return panel_.VisibleHeight(engine::Screen::height()); });
        host_ = host;
    }
    if (window_.isOpen()) window_.router().SetFilter([this](const SDL_Event& e) { return FilterEvent(e); });
}

engine::ScreenPainter::Overlay DesktopPlayer::Overlay() {
    return [this](SDL_Renderer* renderer, int width, int height) { panel_.Draw(renderer, width, height); };
}

bool DesktopPlayer::FilterEvent(const SDL_Event& e) {
    int ww = 1, wh = 1;
    if (window_.sdlWindow()) SDL_GetWindowSize(window_.sdlWindow(), &ww, &wh);
    const int pw = window_.pixelWidth(), ph = window_.pixelHeight();
    // A window point in pixels with the origin at the top-left, as the panel lays out its keys.
    auto pointer = [&](bool down, float x, float y) {
        const engine::Vector2 p = window_.router().ToScreen(x, y);
        return panel_.Pointer(down, static_cast<int>(p.x), ph - 1 - static_cast<int>(p.y), pw, ph);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            return pointer(e.type == SDL_MOUSEBUTTONDOWN, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
            return pointer(e.type == SDL_FINGERDOWN, e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
        default:
            return false;
    }
}

void DesktopPlayer::FollowScreen() {
    const FittedSize& fitted = Fitted();
    if (engine::Screen::width() == fitted.width && engine::Screen::height() == fitted.height) return;
    RefitToScreen();
}

void DesktopPlayer::RefitToScreen() {
    NoteFitted();
    Framework::UILayerManager* ui = Framework::UILayerManager::instance.Get();
    if (!ui) return;
    // A fit keeps the bars and insets an earlier one set; for a new screen they start afresh.
    ui->SetFillWidth(0.0f, ui->width());
    ui->SetFillHeight(0.0f, ui->height());
    // The start-up component fits the main camera and ScreenUtil too, then the canvas.
    if (Starter* starter = Starter::instance.Get()) starter->AdjustResolution();
    else ui->SetPreferResolution(Core::Config::MinAspect, Core::Config::MaxAspect);
}

}  // namespace host
