#pragma once
// A pressable button for scripts and host code: a press grows the object to 1.1 times its
// scale over 0.1 s and holds it there; the release shrinks it back over 0.05 s, starting once
// the press animation has ended; when a click was reported, the click listeners are called at
// the end of the shrink (Lua listeners first, then host listeners, without event data).
//
// The animation runs on real time since start-up (the engine's time scale does not touch it).
// Press, release and click come from the event system (or from scripts); a press while an
// animation runs is ignored, a release or click during the press animation is served after it.
// A ButtonTrigger on an object without a UI button does nothing on pointer events.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Vector3.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/PointerEventData.h"
#include "shell/ui/AnimationCurve.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

class ButtonTrigger : public engine::Component,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using HostCallback = trigger::HostCallback;
    using EventData = std::shared_ptr<engine::PointerEventData>;

    static constexpr AnimationCurve ClickDownAnimationCurve{0.0f, 1.0f, 0.1f, 1.1f};
    static constexpr float ClickDownAnimationDuration = 0.1f;
    static constexpr AnimationCurve ClickUpAnimationCurve{0.0f, 1.1f, 0.05f, 1.0f};
    static constexpr float ClickUpAnimationDuration = 0.05f;

    // The trigger on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<ButtonTrigger> Get(const engine::Ref<engine::Transform>& transform);

    // The UI button on the same object, found when the component is created.
    engine::Ref<engine::Button> button;

    void AddClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject,
                          const std::optional<engine::ValueList>& args);
    void RemoveClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddClickListener(const HostCallback& callback, const std::optional<engine::ValueList>& args);
    void RemoveClickListener(const HostCallback& callback);
    std::int32_t FindLuaListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) const;
    std::int32_t FindHostListener(const HostCallback& callback) const;

    // Raises Click at once, without animation.
    void InvokeClickListener();

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // For tests and tools.
    bool isPlaying() const { return _isPlay; }
    std::size_t luaListenerCount() const { return _listLuaListener.size(); }
    std::size_t hostListenerCount() const { return _listHostListener.size(); }

private:
    bool Interactable() const;
    void ApplyScale(float factor);

    trigger::LuaList _listLuaListener;
    trigger::HostList _listHostListener;
    float _lastAnimateTime = -1.0f;
    bool _isClickDown = false;
    bool _isClick = false;
    bool _isClickUp = false;
    bool _isPlay = false;
    engine::Vector3 _sourceScale{1.0f, 1.0f, 1.0f};
};

}  // namespace Framework
