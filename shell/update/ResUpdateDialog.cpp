/*
 * Carries a dialog from the template request to its end. Load makes the dialog own itself and
 * requests the template, OnLoaded instantiates it and calls the derived OnShown, and a button
 * leads through Answer to Close. The self reference, the retained resource and the instance are
 * given up together, by Close or when the scene destroys the instance. The dialog must be owned by
 * a shared_ptr before Load, since shared_from_this is used there.
 */
#include "shell/update/ResUpdateDialog.h"

#include <exception>

#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "shell/res/ResManager.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"

namespace ResUpdate {

ResUpdateDialog::ResUpdateDialog(const char* viewName, std::string url) : _viewName(viewName), _url(std::move(url)) {}

// Load and Cancel both get their delegate from here, so that the two calls name the same object
// and method.
Framework::TovikResource::Callback ResUpdateDialog::LoadedCallback() {
    return Framework::TovikResource::Callback::BindWeak<&ResUpdateDialog::OnLoaded>(shared_from_this());
}

void ResUpdateDialog::Load() {
    // Both members are set before the request, so that a callback running inside Load finds them
    // and clears them. Set afterwards, they would overwrite what OnLoaded left.
    _loading = true;
    _self = shared_from_this();
    Framework::ResManager::instance()->Load(_url, Framework::ResStorageType::Local, LoadedCallback());
}

void ResUpdateDialog::OnLoaded(const Framework::TovikResource::Ptr& resource) {
    _loading = false;
    // Shown or not, the dialog lives on only while it is on screen.
    std::shared_ptr<ResUpdateDialog> keep = std::move(_self);
    // From here each early return leaves _self empty. The local reference ends with the method, so
    // a dialog nobody else holds is destroyed on failure.
    if (!resource || resource->HasError()) {
        engine::Log::Warning(std::string(_viewName) + ": " + _url + " could not be loaded" +
                             (resource && resource->error ? ": " + *resource->error : std::string()));
        return;
    }
    std::shared_ptr<engine::ObjectTemplate> tpl;
    try {
        tpl = resource->GetAsset<engine::ObjectTemplate>();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string(_viewName) + ": " + _url + " is not an object template: " + e.what());
        return;
    }
    if (!tpl) {
        engine::Log::Warning(std::string(_viewName) + ": " + _url + " holds no object template");
        return;
    }
    try {
        _gameObject = tpl->Instantiate();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(_viewName) + ": " + _url + " could not be instantiated: " + e.what());
        return;
    }
    _resource = resource;
    // Retained only once the instance exists, so the failure paths above have nothing to release.
    // The one matching Release is in Close or OnInstanceDestroyed, whichever comes first, and the
    // reset pointer tells the other that it is done.
    _resource->Retain();
    _gameObject->destroyed().Add(engine::SceneObject::DestroyedEvent::Handler::BindWeak<&ResUpdateDialog::OnInstanceDestroyed>(
        shared_from_this()));
    _transform = engine::Ref<engine::Transform>(&_gameObject->transform());
    // Without a layer manager the instance is kept outside any layer and _layer stays null, which
    // Close checks.
    if (auto* manager = Framework::UILayerManager::instance.Get()) {
        _layer = manager->GetLayer(Framework::UILayerName::Warn);
        _layer->AddChild(_transform, false);
    }
    // Restored before OnShown, so that a Close called from there can clear it. In the other order
    // the dialog would go on owning itself after closing.
    _self = keep;
    OnShown();
}

void ResUpdateDialog::OnInstanceDestroyed(engine::SceneObject&) {
    // Destroyed by someone else (the scene going away): the dialog lets go of its template and
    // of itself. After Close this finds nothing left to do.
    if (_resource) {
        _resource->Release();
        _resource.reset();
    }
    _self.reset();
}

void ResUpdateDialog::SetText(const ViewChild<engine::Text>& text, const std::string& content) const {
    if (!text.IsAlive()) {
        engine::Log::Error(text.Describe());
        return;
    }
    text->SetText(content);
}

void ResUpdateDialog::ListenClick(const ViewChild<engine::SceneObject>& button,
                                  const engine::Delegate<void(const engine::ValueList&)>& handler) const {
    if (!button.IsAlive()) {
        engine::Log::Error(button.Describe());
        return;
    }
    auto trigger = Framework::ClickTrigger::Get(engine::Ref<engine::Transform>(&button->transform()));
    trigger->AddClickListener(handler, std::nullopt);
}

void ResUpdateDialog::Answer(const Callback& callback) {
    if (_answered) return;
    // Set before the callback runs, so that a click arriving during it is ignored too. All buttons
    // of a dialog share the flag, so only the first one pressed counts.
    _answered = true;
    try {
        if (callback) callback();
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void ResUpdateDialog::Close() {
    // Holds the dialog until the method returns. _self may be the last reference, and dropping it
    // outright would destroy the object while its members are still in use.
    std::shared_ptr<ResUpdateDialog> keep = std::move(_self);
    // The reference is given back even when something else destroyed the instance.
    if (_resource) {
        _resource->Release();
        _resource.reset();
    }
    if (_gameObject.IsAlive()) {
        if (_layer) _layer->RemoveChild(_transform);
        engine::Scene::Destroy(_gameObject);
        // With the references empty and _loading false, a second Close, such as one made by the
        // callback before Answer's own, does nothing.
        _gameObject.Reset();
        _transform.Reset();
        return;
    }
    if (_loading) {
        // Reached only without a live instance. The flag is set only while a request is pending,
        // so after a failed load nothing is cancelled.
        _loading = false;
        Framework::ResManager::instance()->Cancel(_url, LoadedCallback());
    }
}

}  // namespace ResUpdate
