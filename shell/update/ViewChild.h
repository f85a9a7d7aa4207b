#pragma once
// A child of a view's template instance, looked up by path when the view is made and checked
// when it is used: a template without the child (or whose child lacks the component) raises
// engine::NullReferenceError naming the view and the path, e.g.
//   SplashLoadingView: the template has no "Txt_Progress" with a Text
#include <string>
#include <type_traits>

#include "engine/core/Errors.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace ResUpdate {

template <class T>
class ViewChild {
public:
    ViewChild() = default;
    ViewChild(const char* view, const char* kind, const engine::Ref<engine::SceneObject>& root, std::string path)
        : _view(view), _kind(kind), _path(std::move(path)) {
        if (!root) return;
        _object = root->Find(_path);
        if constexpr (std::is_same_v<T, engine::SceneObject>) _ref = _object;
        else if (_object) _ref = _object->template GetComponent<T>();
    }

    bool IsAlive() const { return _ref.IsAlive(); }
    const std::string& path() const { return _path; }
    engine::Ref<T> ref() const { return _ref; }

    T& Get() const {
        if (T* t = _ref.Get()) return *t;
        throw engine::NullReferenceError(Describe());
    }
    T* operator->() const { return &Get(); }
    T& operator*() const { return Get(); }
    // The child's scene object (for showing and hiding it).
    engine::SceneObject& object() const {
        if (_ref.IsAlive()) {
            if (engine::SceneObject* o = _object.Get()) return *o;
        }
        throw engine::NullReferenceError(Describe());
    }

    std::string Describe() const {
        std::string text = std::string(_view) + ": the template has no \"" + _path + "\"";
        if constexpr (!std::is_same_v<T, engine::SceneObject>) text += std::string(" with a ") + _kind;
        return text;
    }

private:
    const char* _view = "view";
    const char* _kind = "component";
    std::string _path;
    engine::Ref<engine::SceneObject> _object;
    engine::Ref<T> _ref;
};

}  // namespace ResUpdate
