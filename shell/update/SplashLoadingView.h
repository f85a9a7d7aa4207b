#pragma once
// The loading screen shown before the scripts take over: an animated progress bar with its
// percentage, the app and resource version labels, a status line, the splash character and
// the download panel (SplashLoadingUpdateUnit on "UpdateProgress").
//
// The bar only moves forward: SetProgress sets the target and each frame adds 0.02 until the
// target is reached, then the tick stops and EventProgressCompleted is raised. Fractions are
// 32-bit floats: fifty steps of 0.02 stay just below 1.0, so a full bar from 0 takes 51 ticks.
//
// Children are looked up when the view is made and checked when they are used (ViewChild).
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/EventAction.h"
#include "shell/res/ResLoader.h"
#include "shell/ui/UILayer.h"
#include "shell/update/SplashLoadingUpdateUnit.h"
#include "shell/update/ViewChild.h"

namespace ResUpdate {

class SplashLoadingView : public std::enable_shared_from_this<SplashLoadingView> {
public:
    static constexpr float AddPercentPerFrame = 0.02f;

    // Raised when the bar reaches its target.
    Framework::EventAction EventProgressCompleted;

    // gameObject: the instance of the loading screen template. Takes the layer View when the
    // UI layer manager exists.
    explicit SplashLoadingView(const engine::Ref<engine::SceneObject>& gameObject);
    ~SplashLoadingView();
    SplashLoadingView(const SplashLoadingView&) = delete;
    SplashLoadingView& operator=(const SplashLoadingView&) = delete;

    // "App: v" + version, "Res: v" + resVersion.
    void SetVersion(const std::string& version, const std::string& resVersion);
    // Shows or hides the bar's frame and fill images and the status line.
    void EnableProgress(bool enable);
    void SetContent(const std::string& content);
    // Target current / total; starts the tick.
    void SetProgress(std::int32_t current, std::int32_t total);
    float GetPercent() const { return _percent; }
    bool IsProgressing() const { return _isProgressing; }

    void StartTick();
    void StopTick();
    // The bar and its text show _percent.
    void UpdateProgress();

    engine::Ref<engine::SceneObject> gameObject() const { return _gameObject; }
    engine::Ref<engine::skeletal::Armature> armatureComponent() const { return _armatureComponent.ref(); }
    const std::shared_ptr<SplashLoadingUpdateUnit>& updateUnit() const { return _updateUnit; }
    const Framework::UILayer::Ptr& layer() const { return _layer; }
    float toPercent() const { return _toPercent; }

private:
    void OnTick(float deltaTime);

    engine::Ref<engine::SceneObject> _gameObject;
    engine::Ref<engine::Transform> _transform;
    ViewChild<engine::Image> _imgProgress;
    ViewChild<engine::Text> _txtProgress;
    ViewChild<engine::Text> _txtVersion;
    ViewChild<engine::Text> _txtResVersion;
    ViewChild<engine::Text> _txtContent;
    ViewChild<engine::Image> _imgBackground;
    ViewChild<engine::Image> _imgForeground;
    Framework::UILayer::Ptr _layer;
    float _percent = 0.0f;
    float _toPercent = 0.0f;
    std::int32_t _current = 0;
    std::int32_t _total = 0;
    bool _isProgressing = false;
    std::list<Framework::ResLoader::Ptr> _listLoaderProgress;
    ViewChild<engine::skeletal::Armature> _armatureComponent;
    std::shared_ptr<SplashLoadingUpdateUnit> _updateUnit;
    Framework::Scheduler::Listener _tickListener;  // made once, so that removal finds it
};

// current / total in 32-bit floats; 0 for a total of 0 or less (nothing to show yet).
float Fraction(std::int32_t current, std::int32_t total);

// ⌊fraction × 100⌋ followed by "%", in 32-bit floats ("9%" for five steps of 0.02).
std::string PercentText(float fraction);

}  // namespace ResUpdate
