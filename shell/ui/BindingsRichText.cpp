#include "shell/ui/BindingsRichText.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TemplateSettings.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/Class.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UITemplates.h"
#include "shell/ui/RichTextExt.h"

namespace Framework {

namespace {

using engine::script::Class;
using Fn = engine::script::LuaFunctionRef;
using Tbl = engine::script::LuaTableRef;
using Args = std::optional<engine::ValueList>;
using EventData = std::shared_ptr<engine::PointerEventData>;

template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

std::string TextOf(const RichTextExt& r) { return r.text(); }
// nil reads as the empty text.
void SetTextOf(RichTextExt& r, std::optional<std::string> value) { r.SetText(value.value_or(std::string())); }
float PreferredWidth(const RichTextExt& r) { return r.preferredWidth(); }
float PreferredHeight(const RichTextExt& r) { return r.preferredHeight(); }
std::string OutputText(const RichTextExt& r) { return r.outputText(); }
void Click(RichTextExt& r, const EventData& d) {
    if (d) r.OnPointerClick(*d);
}

// {"type": "RichTextExt", "text": markup, the settings of a Text, "sprites": {name: {"asset": path}}}:
// markup that does not convert is a warning, and the element shows it as it stands.
engine::Ref<engine::Component> MakeRichText(engine::SceneObject& object, const engine::ObjectTemplate::Component& c,
                                            const engine::ObjectTemplate& tpl) {
    engine::TemplateSettings s(c, tpl);
    auto rich = object.AddComponent<RichTextExt>();
    engine::ui::ApplyTextSettings(*rich, s);
    if (s.Has("sprites")) {
        const engine::Json& sprites = s.At("sprites");
        if (!sprites.is_object()) s.Fail("sprites", "an object of names and asset references {\"asset\": path}");
        for (auto it = sprites.begin(); it != sprites.end(); ++it) {
            const std::string path = engine::ObjectTemplate::ReferencePath(it.value());
            if (path.empty()) s.Fail("sprites", "an object of names and asset references {\"asset\": path}");
            auto asset = tpl.GetReference(path);
            std::shared_ptr<engine::Sprite> sprite = std::dynamic_pointer_cast<engine::Sprite>(asset);
            if (!sprite)
                if (auto tex = std::dynamic_pointer_cast<engine::Texture2D>(asset)) sprite = engine::Sprite::FromTexture(tex);
            if (sprite) rich->SetSprite(it.key(), sprite);
            else engine::Log::Warning("RichTextExt \"" + object.name() + "\": the sprite \"" + it.key() + "\" (" + path + ") is not loaded");
        }
    }
    try {
        rich->SetText(s.String("text", ""));
    } catch (const engine::FormatError& e) {
        engine::Log::Warning(e.what());
    }
    return rich;
}

}  // namespace

void RegisterRichTextKinds() {
    engine::ComponentKinds::Register<RichTextExt>("Framework.RichTextExt");
    engine::TemplateComponents::Register("RichTextExt", &MakeRichText);
}

void BindRichText(engine::script::LuaState& lua) {
    RegisterRichTextKinds();
    auto cls = Class<RichTextExt>(lua, "Framework.RichTextExt");
    if (Registered<engine::Text>(lua)) cls.Base<engine::Text>();
    else cls.Base<engine::Component>();
    cls.StaticMethod<&RichTextExt::Get>("Get")
        .Property<&TextOf, &SetTextOf>("text")
        .ReadOnly<&PreferredWidth>("preferredWidth")
        .ReadOnly<&PreferredHeight>("preferredHeight")
        .ReadOnly<&OutputText>("outputText")
        .Method<static_cast<void (RichTextExt::*)(const Fn&, const Tbl&, const Args&)>(&RichTextExt::AddLinkListener)>(
            "AddLinkListener")
        .Method<static_cast<void (RichTextExt::*)(const Fn&, const Tbl&)>(&RichTextExt::RemoveLinkListener)>(
            "RemoveLinkListener")
        .Method<&RichTextExt::SetSprite>("SetSprite")
        .Method<&Click>("OnPointerClick");
}

}  // namespace Framework
