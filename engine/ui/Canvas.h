#pragma once
// A canvas: the root of a UI sub-tree, which it lays out and turns into a draw list.
//
// Render modes: ScreenSpaceOverlay covers the screen (world units are screen pixels);
// ScreenSpaceCamera covers the view of its camera at planeDistance in front of it (without a
// camera it behaves as an overlay); WorldSpace leaves the canvas's transform alone and is
// seen through its camera. A root canvas in a screen-space mode sets its own RectTransform:
// its size is the screen (or the camera's viewport) divided by scaleFactor, which a
// CanvasScaler on the same object computes.
//
// A canvas below another canvas is part of it, unless it overrides the sorting: then it has a
// draw list of its own, ordered by its sortingOrder. Canvases draw in DrawOrder(): camera
// canvases by camera depth, then overlays; within those by sorting layer, sorting order and
// hierarchy order. Raycasts see them in the opposite order.
//
// Layout is cached: drawList() compares what the last layout read (every RectTransform, the
// graphics' and groups' settings, the screen, the camera) and rebuilds only when something
// changed. When only the values of some objects' transforms changed (moved, resized, turned,
// scaled), only their sub-trees are laid out again, into their places in the draw list and the
// raycast graphics. Raycasts check for changes once per frame and again after any change of a
// transform or of a UI component's settings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UIMath.h"

namespace engine {

class Graphic;
class CanvasGroup;
class CanvasScaler;
class RectMask2D;
class RectTransform;

class Canvas : public Component {
public:
    enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

    RenderMode renderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode m) { renderMode_ = m; Changed(); }
    Camera* worldCamera() const { return worldCamera_.Get(); }
    void SetWorldCamera(Camera* camera) { worldCamera_ = Ref<Camera>(camera); Changed(); }
    float planeDistance() const { return planeDistance_; }
    void SetPlaneDistance(float d) { planeDistance_ = d; Changed(); }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; Changed(); }
    const std::string& sortingLayerName() const { return sortingLayerName_; }
    void SetSortingLayerName(std::string name);
    int sortingLayerID() const { return SortingLayerValue(sortingLayerName_); }
    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool on) { overrideSorting_ = on; Changed(); ui::MarkStructureChanged(); }
    int additionalShaderChannels() const { return shaderChannels_; }
    void SetAdditionalShaderChannels(int mask) { shaderChannels_ = mask; Changed(); }
    bool pixelPerfect() const { return pixelPerfect_; }
    void SetPixelPerfect(bool on) { pixelPerfect_ = on; Changed(); }
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float v) { referencePixelsPerUnit_ = v; Changed(); }
    // The scale factor in use: the scaler's for a root canvas with an enabled CanvasScaler,
    // else the one set here.
    float scaleFactor() const;
    void SetScaleFactor(float f);

    // No enabled canvas above it.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // Root canvases, and canvases that override the sorting, have their own draw list.
    bool hasOwnDrawList() const { return overrideSorting_ || isRootCanvas(); }
    // The canvas whose draw list holds this one's graphics.
    Canvas* drawingCanvas();
    // The camera that maps the canvas to the screen (null for overlays).
    Camera* eventCamera() const;
    // The screen pixels a root canvas covers.
    Rect pixelRect() const;

    // The draw list, laid out again first when anything it depends on changed.
    const DrawList& drawList();
    // Lays out again now, changed or not.
    void ForceUpdate();
    // Makes every canvas check for changes at its next use.
    static void ForceUpdateCanvases();

    // A graphic as the last layout left it, in draw order, for raycasts.
    struct BuiltGraphic {
        Graphic* graphic = nullptr;
        std::array<Vector2, 4> corners{};  // on the screen
        Rect bounds;                       // the box around the corners
        int depth = 0;
        bool raycastable = false;          // raycast target, not in a group that lets rays through
        bool clipped = false;              // under a mask: hit only inside clip
        Rect clip;
    };
    // The graphics of this canvas's draw list, up to date for raycasts (see above).
    const std::vector<BuiltGraphic>& RaycastGraphics();

    // Enabled canvases that have their own draw list, from back to front.
    static std::vector<Canvas*> DrawOrder();
    // A key that orders two canvases as DrawOrder does (greater: in front).
    static bool DrawsBefore(const Canvas& a, const Canvas& b);

    // Sorting layers in drawing order ("Default" first); unknown names count as "Default".
    static void SetSortingLayers(std::vector<std::string> names);
    static const std::vector<std::string>& SortingLayers();
    static int SortingLayerValue(const std::string& name);

    std::uint64_t version() const { return version_; }
    // How many times the layout was rebuilt (tests and benchmarks).
    std::uint64_t rebuildCount() const { return rebuilds_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Group {
        float alpha = 1.0f;
        bool blocks = true;
        bool clipped = false;  // the masks above, on the screen
        Rect clip;
    };
    struct NodeSnap {
        const SceneObject* object = nullptr;
        const Transform* transform = nullptr;
        const RectTransform* rect = nullptr;
        float f[13] = {};
        int childCount = 0;
        bool active = true;
        bool descend = true;
        // The UI components found on the object (valid while the UI structure stamp is).
        Graphic* graphic = nullptr;
        CanvasGroup* group = nullptr;
        Canvas* canvas = nullptr;
        // What the layout of the node's sub-tree started from, and where its nodes, draw
        // items and raycast graphics lie (one past the end): a sub-tree whose own values
        // moved is laid out again alone, into the same places.
        Rect parentRect;
        Transform::Matrix parentToScreen;
        Group groupIn;
        std::uint32_t nodeEnd = 0;
        std::uint32_t itemBegin = 0, itemEnd = 0;
        std::uint32_t builtBegin = 0, builtEnd = 0;
        RectMask2D* mask = nullptr;
    };
    enum class DepKind { Graphic, Group, Canvas, Scaler, Mask };
    // Valid while the UI structure stamp is: a UI component that goes away changes it.
    struct Dep {
        Component* component = nullptr;
        DepKind kind = DepKind::Graphic;
        std::uint64_t version = 0;
    };

    void Changed() { version_ = ui::NextStamp(); }
    bool IsUpToDate();
    bool NodesUnchanged(const SceneObject& object, std::size_t& index);
    void Rebuild();
    // Lays out again the sub-trees in moved_ alone; false when one no longer fits its old
    // places (then the whole layout is rebuilt).
    bool RelayoutMoved();
    bool RelayoutSubtree(std::size_t index);
    void PlaceRoot();
    Transform::Matrix WorldToScreen() const;
    void Build(SceneObject& object, const Rect& parentRect, const Transform::Matrix& parentToScreen, Group group, bool isRoot);
    static void Snapshot(const SceneObject& object, NodeSnap& snap);
    static void Values(const NodeSnap& snap, float (&f)[13]);
    Group GroupAbove() ;
    std::uint64_t CameraSignature() const;

    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera_;
    float planeDistance_ = 100.0f;
    int sortingOrder_ = 0;
    std::string sortingLayerName_ = "Default";
    bool overrideSorting_ = false;
    int shaderChannels_ = 0;
    bool pixelPerfect_ = false;
    float referencePixelsPerUnit_ = 100.0f;
    float scaleFactor_ = 1.0f;
    std::uint64_t version_ = ui::NextStamp();

    // The last layout and what it read.
    DrawList drawList_;
    std::vector<BuiltGraphic> built_;
    std::vector<NodeSnap> nodes_;
    std::vector<NodeSnap> previous_;  // the nodes of the layout before, while rebuilding
    bool reuse_ = false;               // previous_'s components are still valid
    std::vector<Dep> deps_;
    // While checking: the top nodes whose own values changed, nothing else having changed.
    std::vector<std::size_t> moved_;
    std::size_t movedEnd_ = 0;  // nodes before this index lie in a sub-tree already in moved_
    // Offsets of a sub-tree's layout into the whole layout's vectors.
    std::size_t baseNodes_ = 0, baseItems_ = 0, baseBuilt_ = 0;
    bool built_once_ = false;
    std::uint64_t builtStructure_ = 0;
    std::uint64_t builtScreen_ = 0;
    std::uint64_t builtVersion_ = 0;
    std::uint64_t builtCamera_ = 0;
    std::array<float, 4> builtCameraPose_{};
    std::uint64_t builtForce_ = 0;
    // The transform revision and UI stamp at which the layout was last found current.
    std::uint64_t currentAtRevision_ = 0;
    std::uint64_t currentAtStamp_ = 0;
    float builtScale_ = 0.0f;
    // Raycast check cache.
    std::int64_t checkedFrame_ = -1;
    std::uint64_t checkedStamp_ = 0;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace engine
