/*
 * Turns the byte counts passed to SetProgress into bar fill, percentage, size text and speed text,
 * all within that call and with no work per frame. The speed comes from a stored sample of time
 * and bytes, which the constructor and Reset start and SetProgress renews. SetActive, Reset and
 * SetProgress go through Root first, so an absent panel raises before any state changes.
 */
#include "shell/update/SplashLoadingUpdateUnit.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "shell/update/DownloadSizeUtil.h"
#include "shell/update/SplashLoadingView.h"

namespace ResUpdate {

namespace {
constexpr const char* kView = "SplashLoadingUpdateUnit";

float Now() { return static_cast<float>(engine::Time::RealtimeSinceStartup()); }
}  // namespace

SplashLoadingUpdateUnit::SplashLoadingUpdateUnit(const engine::Ref<engine::SceneObject>& gameObject, std::string path)
    : _path(std::move(path)),
      _gameObject(gameObject),
      _imgProgress(kView, "Image", gameObject, "Img_Progress"),
      _txtProgress(kView, "Text", gameObject, "Txt_Progress"),
      _txtSpeed(kView, "Text", gameObject, "Layout/Txt_Speed"),
      _txtDownloadSize(kView, "Text", gameObject, "Layout/Txt_DownloadSize") {
    if (!gameObject) {
        _lastSpeedStatTime = Now();
        return;
    }
    _transform = engine::Ref<engine::Transform>(&gameObject->transform());
    _percent = 0.0f;
    _lastSpeedStatTime = Now();
    _lastSpeedStatDownloadSize = 0;
    // ShowFraction writes to both children, so the first draw is skipped when either is missing.
    if (_imgProgress.IsAlive() && _txtProgress.IsAlive()) ShowFraction(0.0f);
}

engine::SceneObject& SplashLoadingUpdateUnit::Root() const {
    if (engine::SceneObject* o = _gameObject.Get()) return *o;
    throw engine::NullReferenceError(std::string(kView) + ": the template has no \"" + _path + "\"");
}

void SplashLoadingUpdateUnit::SetActive(bool isActive) {
    Root().SetActive(isActive);
    // Runs only on hiding, so showing the panel keeps the fraction and the speed sample it had.
    if (!isActive) Reset();
}

void SplashLoadingUpdateUnit::Reset() {
    // Called only for its error; the returned object is not needed.
    Root();
    _percent = 0.0f;
    _toPercent = 0.0f;
    _lastSpeedStatTime = Now();
    _lastSpeedStatDownloadSize = 0;
    _isProgressing = false;  // the panel never animates; nothing is registered
    ShowFraction(0.0f);
}

void SplashLoadingUpdateUnit::SetProgress(std::int32_t current, std::int32_t total) {
    Root();
    _current = current;
    _total = total;
    // The bar only moves forward: a smaller fraction (a download that starts again from its
    // first byte) leaves it where it is until the download passes it; Reset starts it afresh.
    _toPercent = std::max(_percent, Fraction(current, total));
    _txtDownloadSize->SetText(DownloadSizeUtil::GetSizeFormatString(static_cast<float>(current)) + "/" +
                              DownloadSizeUtil::GetSizeFormatString(static_cast<float>(total)));
    const float now = Now();
    const float elapsed = now - _lastSpeedStatTime;
    // Between samples the old speed text stays. With 1024 bytes gained in 0.5 s, the rate passed
    // on is 2048 bytes per second.
    if (elapsed >= SpeedStatInterval) {
        // A download that restarts puts current below the sample; the gain then counts as 0, and
        // the next sample measures from the lower count.
        const std::int32_t gained = std::max(current - _lastSpeedStatDownloadSize, 0);
        _txtSpeed->SetText(DownloadSizeUtil::GetSpeedFormatString(static_cast<float>(gained) / elapsed));
        _lastSpeedStatTime = now;
        _lastSpeedStatDownloadSize = current;
    }
    // Becomes the lower bound for the next call: after 0.6, a fraction of 0.2 still shows 0.6.
    _percent = _toPercent;
    ShowFraction(_toPercent);
}

void SplashLoadingUpdateUnit::ShowFraction(float fraction) {
    _imgProgress->SetFillAmount(fraction);
    _txtProgress->SetText(PercentText(fraction));
}

}  // namespace ResUpdate
