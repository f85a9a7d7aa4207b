#pragma once
// What the two update dialogs share: the template is loaded by its asset path, instantiated on
// the layer Warn and kept (its resource retained) until Close, which releases the resource
// and destroys the instance, or, while the template is still loading, cancels the request so
// that the dialog never shows. A dialog whose template fails to load is never shown and calls
// nothing. A template without a child the dialog sets up logs an error naming the dialog and
// the child, and the rest of the dialog is still set up.
#include <memory>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/core/Value.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"
#include "shell/res/TovikResource.h"
#include "shell/ui/UILayer.h"
#include "shell/update/ViewChild.h"

namespace ResUpdate {

class ResUpdateDialog : public std::enable_shared_from_this<ResUpdateDialog> {
public:
    using Callback = engine::Delegate<void()>;

    virtual ~ResUpdateDialog() = default;
    ResUpdateDialog(const ResUpdateDialog&) = delete;
    ResUpdateDialog& operator=(const ResUpdateDialog&) = delete;

    void Close();

    // The instance while it is shown.
    engine::Ref<engine::SceneObject> gameObject() const { return _gameObject; }
    bool IsLoading() const { return _loading; }
    const std::string& url() const { return _url; }

protected:
    ResUpdateDialog(const char* viewName, std::string url);

    // Starts loading the template; OnShown runs once it is on screen.
    void Load();
    virtual void OnShown() = 0;

    // Sets text to content; a missing child is logged.
    void SetText(const ViewChild<engine::Text>& text, const std::string& content) const;
    // Registers handler for clicks on button (through its ClickTrigger); a missing child is
    // logged.
    void ListenClick(const ViewChild<engine::SceneObject>& button,
                     const engine::Delegate<void(const engine::ValueList&)>& handler) const;
    // Runs callback (when set) and closes the dialog, even when the callback raises; clicks
    // after the first are ignored.
    void Answer(const Callback& callback);

    template <class T>
    ViewChild<T> Child(const char* kind, const char* path) const {
        return ViewChild<T>(_viewName, kind, _gameObject, path);
    }

    const char* _viewName;
    std::string _url;
    engine::Ref<engine::SceneObject> _gameObject;
    engine::Ref<engine::Transform> _transform;
    Framework::UILayer::Ptr _layer;
    Framework::TovikResource::Ptr _resource;

private:
    void OnLoaded(const Framework::TovikResource::Ptr& resource);
    void OnInstanceDestroyed(engine::SceneObject& object);
    Framework::TovikResource::Callback LoadedCallback();

    // The dialog keeps itself from Show until it closes (or its template fails to load), so
    // that a caller need not hold it.
    std::shared_ptr<ResUpdateDialog> _self;
    bool _loading = false;
    bool _answered = false;
};

}  // namespace ResUpdate
