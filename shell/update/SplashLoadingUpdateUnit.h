#pragma once
// The download panel of the loading screen: a bar that shows the downloaded fraction at once,
// its percentage, the bytes so far of the total ("1.5MB/3MB") and the speed, measured over at
// least half a second of real time ("2KB/S"; "0B/S" while nothing arrives).
#include <cstdint>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "shell/lua/EventAction.h"
#include "shell/update/ViewChild.h"

namespace ResUpdate {

class SplashLoadingUpdateUnit {
public:
    static constexpr float AddPercentPerFrame = 0.02f;
    // The speed text changes at most once per this many seconds of real time.
    static constexpr float SpeedStatInterval = 0.5f;

    Framework::EventAction EventProgressCompleted;

    // gameObject: the panel ("UpdateProgress" of the loading screen). An absent panel makes
    // every later use an error naming it.
    explicit SplashLoadingUpdateUnit(const engine::Ref<engine::SceneObject>& gameObject,
                                     std::string path = "UpdateProgress");

    // Shows or hides the panel; hiding also resets it.
    void SetActive(bool isActive);
    // Fraction 0, speed measured from now, the bar and its text at 0.
    void Reset();
    // current and total in bytes. The bar only moves forward: a smaller fraction than the one
    // shown leaves it (the bytes are shown as given) until Reset.
    void SetProgress(std::int32_t current, std::int32_t total);

    float GetPercent() const { return _toPercent; }
    engine::Ref<engine::SceneObject> gameObject() const { return _gameObject; }

private:
    engine::SceneObject& Root() const;
    void ShowFraction(float fraction);

    std::string _path;
    engine::Ref<engine::SceneObject> _gameObject;
    engine::Ref<engine::Transform> _transform;
    ViewChild<engine::Image> _imgProgress;
    ViewChild<engine::Text> _txtProgress;
    ViewChild<engine::Text> _txtSpeed;
    ViewChild<engine::Text> _txtDownloadSize;
    float _percent = 0.0f;
    float _toPercent = 0.0f;
    std::int32_t _current = 0;
    std::int32_t _total = 0;
    bool _isProgressing = false;
    float _lastSpeedStatTime = 0.0f;
    std::int32_t _lastSpeedStatDownloadSize = 0;
};

}  // namespace ResUpdate
