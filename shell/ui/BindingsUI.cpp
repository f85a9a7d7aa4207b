#include "shell/ui/BindingsUI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/BindingsRef.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "shell/ui/ScreenUtil.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerName.h"

namespace Framework {

namespace {

using engine::script::Class;
using TransformRef = engine::Ref<engine::Transform>;

std::shared_ptr<UILayer> NewLayer(const std::string& name, const TransformRef& root) {
    return std::make_shared<UILayer>(name, root);
}
std::shared_ptr<UILayer> NewRootLayer(const std::string& name) { return std::make_shared<UILayer>(name, TransformRef()); }
TransformRef LayerTransform(const UILayer& layer) { return TransformRef(layer.GetTransform().Get()); }
std::vector<std::int32_t> AllNames() { return {UILayerName::AllName.begin(), UILayerName::AllName.end()}; }

void BindLayers(engine::script::LuaState& lua) {
    Class<UILayer>(lua, "Framework.UILayer")
        .Ctor(&NewLayer)
        .Ctor(&NewRootLayer)
        .Method("GetTransform", &LayerTransform)
        .Method<&UILayer::AddChild>("AddChild")
        .Method<&UILayer::RemoveChild>("RemoveChild")
        .Method<&UILayer::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&UILayer::SetAsLastSibling>("SetAsLastSibling")
        .Method<&UILayer::SetFillWidth>("SetFillWidth")
        .Method<&UILayer::SetFillHeight>("SetFillHeight");

    Class<UILayerName>(lua, "Framework.UILayerName")
        .Ctor<>()
        .StaticField("SceneMovie", &UILayerName::SceneMovie)
        .StaticField("Base", &UILayerName::Base)
        .StaticField("View", &UILayerName::View)
        .StaticField("Top", &UILayerName::Top)
        .StaticField("Tips", &UILayerName::Tips)
        .StaticField("Mask", &UILayerName::Mask)
        .StaticField("Warn", &UILayerName::Warn)
        .StaticProperty("AllName", &AllNames);

    Class<ScreenUtil>(lua, "Framework.ScreenUtil")
        .Ctor<>()
        .StaticField("PreferWidth", &ScreenUtil::PreferWidth)
        .StaticField("PreferHeight", &ScreenUtil::PreferHeight)
        .StaticField("Width", &ScreenUtil::Width)
        .StaticField("Height", &ScreenUtil::Height)
        .StaticField("PreferAspect", &ScreenUtil::PreferAspect);
}

}  // namespace

void BindUI(engine::script::LuaState& lua) { BindLayers(lua); }

}  // namespace Framework
