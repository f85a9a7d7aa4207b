/*
 * Builds the UI object tree once and then fits it to the camera's aspect ratio. Awake runs the
 * Init steps in a fixed order: the canvas needs the camera, and the layers and fill layer need the
 * canvas transform as their root. SetPreferResolution takes scale and margins from CanvasFit and
 * passes them to the scaler, the fill layer and the layers. SetCanvasToPreferResolution then
 * copies the resulting weight to a canvas owned by a view.
 */
#include "shell/ui/UILayerManager.h"

#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/Scene.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/StandaloneInputModule.h"
#include "shell/ui/CanvasFit.h"
#include "shell/ui/UILayerFcatory.h"

namespace Framework {

void UILayerManager::Awake() {
    MonoSingleton<UILayerManager>::Awake();
    InitCamera();
    InitCanvas();
    InitEventSystem();
    InitLayers();
    InitFillLayer();
}

// The camera's scene object is not kept in a field, so it is reached through the component. The
// other two are destroyed only while still alive, as scene teardown may have removed them first.
void UILayerManager::OnDestroy() {
    // Camera, canvas and event system live as long as the manager.
    for (auto* o : {&_gameObject, &_goEventSystem})
        if (o->IsAlive()) engine::Scene::Destroy(*o);
    if (_camera) engine::Scene::Destroy(engine::Ref<engine::SceneObject>(&_camera->gameObject()));
    MonoSingleton<UILayerManager>::OnDestroy();
}

void UILayerManager::InitCamera() {
    auto object = scene().CreateObject("UICamera");
    object->transform().SetPosition({-1000.0f, -1000.0f, -1000.0f});
    _camera = object->AddComponent<engine::Camera>();
    _camera->SetClearFlags(engine::Camera::ClearFlags::Depth);
    _camera->SetBackgroundColor({0.0f, 0.0f, 0.0f, 1.0f});
    // A mask with a single bit set: 1 << 5 is 32, so this camera draws nothing from other render
    // layers. InitCanvas puts the canvas object on the same layer; the two must change together.
    _camera->SetCullingMask(1 << UIRenderLayer);
    _camera->SetFarClipPlane(200.0f);
    _camera->SetDepth(0.0f);
    _camera->SetOrthographic(true);
}

void UILayerManager::InitCanvas() {
    _gameObject = scene().CreateUIObject("Canvas");
    _gameObject->SetLayer(UIRenderLayer);
    _transform = engine::Ref<engine::RectTransform>(_gameObject->rectTransform());
    _canvas = _gameObject->AddComponent<engine::Canvas>();
    _canvas->SetRenderMode(engine::Canvas::RenderMode::ScreenSpaceCamera);
    _canvas->SetWorldCamera(_camera.Get());
    _canvas->SetAdditionalShaderChannels(31);
    _canvas->SetSortingLayerName("UI");
    _scaler = _gameObject->AddComponent<engine::CanvasScaler>();
    _scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    _scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
    _gameObject->AddComponent<engine::GraphicRaycaster>();
}

void UILayerManager::InitEventSystem() {
    _goEventSystem = scene().CreateObject("EventSystem");
    _goEventSystem->AddComponent<engine::StandaloneInputModule>();
    // Only the input module is added explicitly, so this lookup relies on the module bringing an
    // EventSystem onto the same object.
    _eventSystem = _goEventSystem->GetComponent<engine::EventSystem>();
}

void UILayerManager::InitLayers() {
    const engine::Ref<engine::Transform> root(_transform.Get());
    // The value doubles as the array index, so AllName must hold each of 0 to 6 once or a slot of
    // _listUILayer stays null.
    for (std::int32_t value : UILayerName::AllName)
        _listUILayer[static_cast<std::size_t>(value)] = UILayerFcatory::CreateUILayer(value, root);
}

void UILayerManager::InitFillLayer() {
    _fillLayer = std::make_shared<UIFillLayer>("Fill", engine::Ref<engine::Transform>(_transform.Get()));
}

// The range is checked before the cast, because a negative value would turn into a huge index.
// Before InitLayers has run, a valid value yields a null pointer.
UILayer::Ptr UILayerManager::GetLayer(std::int32_t name) const {
    if (name < 0 || name >= UILayerName::Count)
        throw engine::IndexError("UILayerManager.GetLayer: layer " + std::to_string(name) + " is outside 0 to 6");
    return _listUILayer[static_cast<std::size_t>(name)];
}

float UILayerManager::Aspect() const { return _camera->aspect(); }

// For example, a 2400 x 1000 screen has aspect 2.4 and matches the height: the canvas is 720 units
// high and 1728 wide, 128 more than the 1600 limit, so the sides need margins.
void UILayerManager::SetPreferResolution(float, float) {
    const CanvasFit fit = CanvasFit::ForAspect(Aspect());
    _width = fit.width;
    _height = fit.height;
    _scaler->SetReferenceResolution({CanvasFit::ReferenceWidth, CanvasFit::ReferenceHeight});
    _scaler->SetMatchWidthOrHeight(fit.matchWidthOrHeight);
    if (fit.fillsWidth) SetFillWidth(fit.fill, _width);
    if (fit.fillsHeight) SetFillHeight(fit.fill, _height);
}

void UILayerManager::SetFillWidth(float fillWidth, float width) {
    _fillLayer->SetFillWidth(fillWidth, width);
    for (auto& layer : _listUILayer) layer->SetFillWidth(fillWidth, width);
}

void UILayerManager::SetFillHeight(float fillHeight, float height) {
    _fillLayer->SetFillHeight(fillHeight, height);
    for (auto& layer : _listUILayer) layer->SetFillHeight(fillHeight, height);
}

void UILayerManager::SetCanvasToPreferResolution(const engine::Ref<engine::Canvas>& canvas) {
    // The checks all come before the first setter, so a canvas that is refused keeps its old
    // settings.
    if (!canvas) throw engine::NullReferenceError("UILayerManager.SetCanvasToPreferResolution: the canvas is absent");
    auto scaler = canvas->GetComponent<engine::CanvasScaler>();
    if (!scaler)
        throw engine::NullReferenceError("UILayerManager.SetCanvasToPreferResolution: canvas \"" + canvas->name() +
                                         "\" has no CanvasScaler");
    auto container = canvas->gameObject().Find("Container");
    engine::RectTransform* rect = container ? container->rectTransform() : nullptr;
    if (!rect)
        throw engine::NullReferenceError("UILayerManager.SetCanvasToPreferResolution: canvas \"" + canvas->name() +
                                         "\" has no child \"Container\" with a rect transform");
    scaler->SetReferenceResolution({CanvasFit::ReferenceWidth, CanvasFit::ReferenceHeight});
    // The weight is read back from the main scaler, so SetPreferResolution has to run first for
    // this canvas to scale alike.
    scaler->SetMatchWidthOrHeight(_scaler->matchWidthOrHeight());
    const CanvasFit::Anchors anchors = CanvasFit::ContainerAnchors(Aspect());
    rect->SetAnchorMin(anchors.min);
    rect->SetAnchorMax(anchors.max);
}

}  // namespace Framework
