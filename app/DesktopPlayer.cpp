#include "app/DesktopPlayer.h"

#include "engine/audio/AudioSystem.h"
#include "shell/core/Config.h"
#include "shell/start/Starter.h"
#include "shell/ui/UILayerManager.h"

namespace host {

DesktopPlayer::~DesktopPlayer() {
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

void DesktopPlayer::RefitToScreen() {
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
