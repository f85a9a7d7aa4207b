/*
 * Awake finds the two look children and registers for taps, SetSelect swaps the looks, and
 * OnDestroy undoes the registration.
 */
#include "shell/ui/Tab.h"

#include <string>

#include "engine/log/Log.h"
#include "engine/scene/Transform.h"

namespace Framework {

namespace {

engine::Ref<engine::SceneObject> Child(engine::Transform& t, const char* name, bool report) {
    if (auto c = t.Find(name)) return engine::Ref<engine::SceneObject>(&c->gameObject());
    if (report)
        engine::Log::Warning("Tab \"" + t.gameObject().path() + "\": the tab has no child \"" + name +
                             "\"; it is shown without that look");
    return {};
}

}  // namespace

void Tab::Awake() {
    _goSelect = Child(transform(), "Select", _reportMissing);
    _goUnSelect = Child(transform(), "UnSelect", _reportMissing);
    if (_goSelect) _goSelect->SetActive(false);
    if (_goUnSelect) _goUnSelect->SetActive(true);
    _clickTrigger = ClickTrigger::Get(engine::Ref<engine::Transform>(&transform()));
    _clickTrigger->AddClickListener(trigger::HostCallback::Bind<&Tab::OnTabClick>(this), std::nullopt);
}

void Tab::OnDestroy() {
    // The listener holds this tab's pointer, so it must go before the tab does; the same method
    // and object identify it.
    if (_clickTrigger) _clickTrigger->RemoveClickListener(trigger::HostCallback::Bind<&Tab::OnTabClick>(this));
    _clickTrigger = {};
    EventClickCallback.Clear();
}

void Tab::SetSelect(bool isSelected) {
    // The flag starts false like the look Awake sets, so a first SetSelect(false) does nothing.
    if (_isSelected == isSelected) return;
    _isSelected = isSelected;
    if (_goSelect) _goSelect->SetActive(isSelected);
    if (_goUnSelect) _goUnSelect->SetActive(!isSelected);
}

// The index is read at tap time, so a later SetIndex applies without registering again.
void Tab::OnTabClick(const engine::ValueList&) { EventClickCallback.Invoke(_index); }

}  // namespace Framework
