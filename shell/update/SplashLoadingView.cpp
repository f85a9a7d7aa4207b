/*
 * Drives the loading screen, whose bar glides to its target instead of jumping. SetProgress sets
 * the target and registers a frame listener, OnTick moves the shown fraction a step at a time, and
 * once the target is reached the listener is removed and EventProgressCompleted is raised. The
 * view must be owned by a shared_ptr before SetProgress, since the listener is bound through
 * shared_from_this. The download panel is a separate unit that this view creates.
 */
#include "shell/update/SplashLoadingView.h"

#include <algorithm>
#include <cmath>

#include "shell/core/Scheduler.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"

namespace ResUpdate {

namespace {
constexpr const char* kView = "SplashLoadingView";
}

// Rounded down, so that "100%" does not appear early: 0.999 gives "99%".
std::string PercentText(float fraction) {
    const float hundred = fraction * 100.0f;
    return std::to_string(static_cast<std::int32_t>(std::floor(hundred))) + "%";
}

// A total of zero or less gives 0 instead of a division by zero. Both values are converted first,
// because 50 / 200 in integers would be 0, not 0.25.
float Fraction(std::int32_t current, std::int32_t total) {
    if (total <= 0) return 0.0f;
    return static_cast<float>(current) / static_cast<float>(total);
}

SplashLoadingView::SplashLoadingView(const engine::Ref<engine::SceneObject>& gameObject)
    : _gameObject(gameObject),
      _imgProgress(kView, "Image", gameObject, "Img_Progress"),
      _txtProgress(kView, "Text", gameObject, "Txt_Progress"),
      _txtVersion(kView, "Text", gameObject, "Txt_Version"),
      _txtResVersion(kView, "Text", gameObject, "Txt_ResVersion"),
      _txtContent(kView, "Text", gameObject, "Txt_Content"),
      _imgBackground(kView, "Image", gameObject, "Bitmap 2_1"),
      _imgForeground(kView, "Image", gameObject, "Bitmap 4_1"),
      _armatureComponent(kView, "Armature", gameObject, "regeng") {
    if (!gameObject) throw engine::NullReferenceError("SplashLoadingView: the loading screen is absent");
    _transform = engine::Ref<engine::Transform>(&gameObject->transform());
    ViewChild<engine::SceneObject> unit(kView, "object", gameObject, "UpdateProgress");
    // A missing panel is passed on as an empty reference together with its path, so the loading
    // screen still comes up and the unit names the path when it is used.
    _updateUnit = std::make_shared<SplashLoadingUpdateUnit>(unit.ref().IsAlive() ? unit.ref() : engine::Ref<engine::SceneObject>(),
                                                            unit.path());
    if (auto manager = Framework::UILayerManager::instance.Get()) _layer = manager->GetLayer(Framework::UILayerName::View);
    _percent = 0.0f;
    // A template without the bar reports it when the bar is first moved, not here.
    if (_imgProgress.IsAlive() && _txtProgress.IsAlive()) UpdateProgress();
}

SplashLoadingView::~SplashLoadingView() {
    // The tick delegate is weak; a view dropped while ticking leaves no live registration.
    if (_isProgressing) {
        // The scheduler may be gone already when the view is destroyed, so it is looked up and
        // tested rather than assumed.
        if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(_tickListener);
    }
}

void SplashLoadingView::SetVersion(const std::string& version, const std::string& resVersion) {
    _txtVersion->SetText("App: v" + version);
    _txtResVersion->SetText("Res: v" + resVersion);
}

void SplashLoadingView::EnableProgress(bool enable) {
    _imgBackground.object().SetActive(enable);
    _imgForeground.object().SetActive(enable);
    _imgProgress.object().SetActive(enable);
    _txtContent.object().SetActive(enable);
}

void SplashLoadingView::SetContent(const std::string& content) { _txtContent->SetText(content); }

void SplashLoadingView::SetProgress(std::int32_t current, std::int32_t total) {
    _current = current;
    _total = total;
    _toPercent = Fraction(current, total);
    // Called even when the bar is already at the target, so that the completion event still comes,
    // from the next tick. While a tick is running only the target changes, and the bar goes on
    // from where it stands.
    StartTick();
}

void SplashLoadingView::StartTick() {
    if (_isProgressing) return;
    // Created on first use because shared_from_this does not work in the constructor, then kept,
    // so that removal passes the same listener that was added.
    if (!_tickListener) _tickListener = Framework::Scheduler::Listener::BindWeak<&SplashLoadingView::OnTick>(shared_from_this());
    Framework::Scheduler::instance->AddFrameListener(1, _tickListener);
    // Set after the registration, so that if adding the listener throws, the view is not left
    // marked as ticking and a later call can try again.
    _isProgressing = true;
}

void SplashLoadingView::StopTick() {
    if (!_isProgressing) return;
    _isProgressing = false;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(_tickListener);
}

void SplashLoadingView::UpdateProgress() {
    _imgProgress->SetFillAmount(_percent);
    _txtProgress->SetText(PercentText(_percent));
}

void SplashLoadingView::OnTick(float) {
    if (_percent >= _toPercent) {
        // Stopped before the event, so that a handler may call SetProgress and start a new run. In
        // the other order StartTick would see a run still active and do nothing, and the stop
        // would then end it.
        StopTick();
        EventProgressCompleted.Invoke();
        return;
    }
    // The cap makes the last step land exactly on the target, which the test above relies on. With
    // a step of 0.02 and a target of 0.05 the bar shows 0.02, 0.04 and 0.05, and the fourth tick
    // raises the event.
    _percent = std::min(_percent + AddPercentPerFrame, _toPercent);
    try {
        UpdateProgress();
    } catch (...) {
        StopTick();  // a template without the bar reports once, not every frame
        throw;
    }
}

}  // namespace ResUpdate
