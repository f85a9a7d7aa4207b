#pragma once
// The UI of the app: one orthographic UI camera, one canvas drawn by it over the scene, the
// pointer event system, the seven layers (UILayerName) and the black bars of the fill layer
// over them. Made when the component is created (on the start-up object); the objects it
// makes live as long as it does.
//
// Fitting (SetPreferResolution): the canvas is laid out for 1280 x 720 reference units and
// scales with the screen; screens wider than 16:9 match the height, the others the width. The
// visible design area is at most 1600 x 960 units: beyond that the margins are barred and
// every layer is inset to the area (CanvasFit).
#include <array>
#include <cstdint>

#include "engine/scene/Ref.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "shell/core/MonoSingleton.h"
#include "shell/ui/UIFillLayer.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerName.h"

namespace Framework {

class UILayerManager : public MonoSingleton<UILayerManager> {
public:
    static constexpr const char* FullTypeName = "Framework.UILayerManager";
    // Render layer 5 is the UI layer; the UI camera sees only it.
    static constexpr int UIRenderLayer = 5;

    void Awake() override;
    void OnDestroy() override;

    engine::Ref<engine::Camera> camera() const { return _camera; }
    float width() const { return _width; }
    float height() const { return _height; }

    // The layer of that value; engine::IndexError outside 0 to 6.
    UILayer::Ptr GetLayer(std::int32_t name) const;
    engine::Ref<engine::Canvas> GetCanvas() const { return _canvas; }

    // Fits the canvas to the UI camera's aspect ratio. The bounds are fixed; both arguments are
    // accepted and not used.
    void SetPreferResolution(float minAspect, float maxAspect);
    // The margins: to the fill layer first, then to every layer in index order.
    void SetFillWidth(float fillWidth, float width);
    void SetFillHeight(float fillHeight, float height);
    // Fits a view's own canvas to the same scheme: its scaler takes the reference resolution
    // and the current weight, and its child "Container" is inset to the design area. Raises
    // engine::NullReferenceError for an absent canvas, or one without a scaler or "Container".
    void SetCanvasToPreferResolution(const engine::Ref<engine::Canvas>& canvas);

    engine::Ref<engine::SceneObject> gameObjectOfCanvas() const { return _gameObject; }
    engine::Ref<engine::CanvasScaler> scaler() const { return _scaler; }
    const std::shared_ptr<UIFillLayer>& fillLayer() const { return _fillLayer; }
    engine::Ref<engine::EventSystem> eventSystem() const { return _eventSystem; }

private:
    void InitCamera();
    void InitCanvas();
    void InitEventSystem();
    void InitLayers();
    void InitFillLayer();
    float Aspect() const;

    engine::Ref<engine::SceneObject> _gameObject;
    engine::Ref<engine::RectTransform> _transform;
    engine::Ref<engine::Canvas> _canvas;
    std::array<UILayer::Ptr, UILayerName::Count> _listUILayer;
    engine::Ref<engine::SceneObject> _goEventSystem;
    engine::Ref<engine::EventSystem> _eventSystem;
    engine::Ref<engine::CanvasScaler> _scaler;
    engine::Ref<engine::Camera> _camera;
    std::shared_ptr<UIFillLayer> _fillLayer;
    float _width = 1280.0f;
    float _height = 720.0f;
};

}  // namespace Framework
