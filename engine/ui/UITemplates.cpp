/*
 * Builds UI components from the JSON settings of object templates. Registration maps each kind's
 * name to a factory, which adds the component to the scene object, wraps its JSON and the template
 * in a settings reader, copies the settings into setters and returns the component. Images, raw
 * images and texts pass through one shared step for colour, raycast target and material. Asset
 * references resolve through the template, so the assets must be there before a factory runs. The
 * state kept between calls here is a cache of fonts made from data assets, which holds weak
 * references and so keeps nothing alive.
 */
#include "engine/ui/UITemplates.h"

#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/assets/BytesAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TemplateSettings.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {

using TplComponent = ObjectTemplate::Component;

using Settings = TemplateSettings;

// An absent setting leaves the graphic as its constructor made it: the colour is set only when one
// was read, and the raycast flag falls back to its current value. Defaults of a particular graphic
// kind therefore survive.
void ApplyGraphic(Graphic& g, const Settings& s) {
    Color c;
    if (s.ColorSetting("color", c)) g.SetColor(c);
    g.SetRaycastTarget(s.Bool("raycastTarget", g.raycastTarget()));
    if (s.Has("material")) g.SetMaterial(s.AssetRef<Material>("material"));
}

Ref<Component> MakeCanvas(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto canvas = o.AddComponent<Canvas>();
    // The number read is cast straight to the enumeration, so the list of names must stay in the
    // order of the enumerators' values. The same holds for every name list below.
    canvas->SetRenderMode(static_cast<Canvas::RenderMode>(s.Enum("renderMode", {"ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace"}, 0)));
    canvas->SetSortingOrder(s.Int("sortingOrder", 0));
    canvas->SetSortingLayerName(s.String("sortingLayerName", "Default"));
    canvas->SetOverrideSorting(s.Bool("overrideSorting", false));
    canvas->SetPlaneDistance(s.Float("planeDistance", 100.0f));
    canvas->SetPixelPerfect(s.Bool("pixelPerfect", false));
    canvas->SetAdditionalShaderChannels(s.Int("additionalShaderChannels", 0));
    return canvas;
}

Ref<Component> MakeScaler(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto sc = o.AddComponent<CanvasScaler>();
    sc->SetUiScaleMode(static_cast<CanvasScaler::ScaleMode>(
        s.Enum("uiScaleMode", {"ConstantPixelSize", "ScaleWithScreenSize", "ConstantPhysicalSize"}, 0)));
    // The fallback here is the component's own resolution, whereas the other settings of this
    // factory fall back to the constants written in it.
    sc->SetReferenceResolution(s.Vec2("referenceResolution", sc->referenceResolution()));
    sc->SetScreenMatchMode(static_cast<CanvasScaler::ScreenMatchMode>(s.Enum("screenMatchMode", {"MatchWidthOrHeight", "Expand", "Shrink"}, 0)));
    sc->SetMatchWidthOrHeight(s.Float("matchWidthOrHeight", 0.0f));
    sc->SetScaleFactor(s.Float("scaleFactor", 1.0f));
    sc->SetReferencePixelsPerUnit(s.Float("referencePixelsPerUnit", 100.0f));
    return sc;
}

Ref<Component> MakeGroup(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto g = o.AddComponent<CanvasGroup>();
    g->SetAlpha(s.Float("alpha", 1.0f));
    g->SetInteractable(s.Bool("interactable", true));
    g->SetBlocksRaycasts(s.Bool("blocksRaycasts", true));
    g->SetIgnoreParentGroups(s.Bool("ignoreParentGroups", false));
    return g;
}

Ref<Component> MakeRaycaster(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto r = o.AddComponent<GraphicRaycaster>();
    r->SetIgnoreReversedGraphics(s.Bool("ignoreReversedGraphics", true));
    return r;
}

// Without a padding setting the mask keeps its own. The indexing further down relies on Fail not
// returning, since it reads four elements unconditionally.
Ref<Component> MakeRectMask(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto m = o.AddComponent<RectMask2D>();
    if (s.Has("padding")) {
        const Json& p = s.At("padding");
        if (!p.is_array() || p.size() != 4) s.Fail("padding", "[left, bottom, right, top]");
        // Checking each element first lets the error name the setting and its expected form,
        // instead of surfacing as a bare JSON conversion error.
        for (const auto& v : p)
            if (!v.is_number()) s.Fail("padding", "[left, bottom, right, top] of numbers");
        m->SetPadding({p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()});
    }
    return m;
}

// The type of the loaded asset, not the key that named it, decides how the picture is used: a
// Sprite is taken as it is, and a Texture2D is wrapped in a new sprite. With neither key, the
// image gets no sprite but still takes all its other settings.
Ref<Component> MakeImage(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto img = o.AddComponent<Image>();
    ApplyGraphic(*img, s);
    Vector4 border = s.Vec4<Vector4>("border", {});
    float ppu = s.Float("pixelsPerUnit", 100.0f);
    // When both keys are present, "sprite" wins and "texture" is not looked at.
    const char* key = s.Has("sprite") ? "sprite" : (s.Has("texture") ? "texture" : nullptr);
    if (key) {
        std::string path = ObjectTemplate::ReferencePath(s.At(key));
        if (path.empty()) s.Fail(key, "an asset reference {\"asset\": path}");
        auto asset = tpl.GetReference(path);
        if (auto sprite = std::dynamic_pointer_cast<Sprite>(asset)) {
            // This writes to the referenced sprite object itself, not to a copy, so whatever else
            // holds that sprite sees the new border. Without the setting, the sprite keeps the
            // border it has.
            if (s.Has("border")) sprite->SetBorder(border);
            img->SetSprite(sprite);
        } else if (auto tex = std::dynamic_pointer_cast<Texture2D>(asset)) {
            // The sprite covers the whole texture with its pivot at the centre: a 64 by 32 texture
            // gives the rectangle (0, 0, 64, 32).
            Rect r(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
            img->SetSprite(Sprite::Create(tex, r, {0.5f, 0.5f}, ppu, border));
        } else {
            // Reached both when the reference yields null and when it yields an asset of another
            // type, as both casts then give null.
            throw KeyNotFoundError("Image: the image \"" + path + "\" is not loaded");
        }
    }
    const char* typeKey = s.Has("imageType") ? "imageType" : "type";
    img->SetType(static_cast<Image::Type>(s.Enum(typeKey, {"Simple", "Sliced", "Tiled", "Filled"}, 0)));
    // Must come before the fill origin, whose names are looked up by the method stored in the
    // image. The default is Radial360, not the first name of the list.
    img->SetFillMethod(static_cast<Image::FillMethod>(
        s.Enum("fillMethod", {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"}, static_cast<int>(Image::FillMethod::Radial360))));
    if (s.Has("fillOrigin")) {
        const Json& j = s.At("fillOrigin");
        if (j.is_string()) {
            // One name means different numbers under different methods: "Top" is 1 for Vertical
            // but 2 for Radial180 and Radial360, and "Left" is 0, 1 and 3 for Horizontal,
            // Radial180 and Radial360. An origin given as a number skips this lookup.
            switch (img->fillMethod()) {
                case Image::FillMethod::Horizontal: img->SetFillOrigin(s.Enum("fillOrigin", {"Left", "Right"}, 0)); break;
                case Image::FillMethod::Vertical: img->SetFillOrigin(s.Enum("fillOrigin", {"Bottom", "Top"}, 0)); break;
                case Image::FillMethod::Radial90:
                    img->SetFillOrigin(s.Enum("fillOrigin", {"BottomLeft", "TopLeft", "TopRight", "BottomRight"}, 0));
                    break;
                case Image::FillMethod::Radial180: img->SetFillOrigin(s.Enum("fillOrigin", {"Bottom", "Left", "Top", "Right"}, 0)); break;
                case Image::FillMethod::Radial360: img->SetFillOrigin(s.Enum("fillOrigin", {"Bottom", "Right", "Top", "Left"}, 0)); break;
            }
        } else {
            img->SetFillOrigin(s.Int("fillOrigin", 0));
        }
    }
    img->SetFillAmount(s.Float("fillAmount", 1.0f));
    img->SetFillClockwise(s.Bool("fillClockwise", true));
    img->SetFillCenter(s.Bool("fillCenter", true));
    img->SetPreserveAspect(s.Bool("preserveAspect", false));
    return img;
}

Ref<Component> MakeRawImage(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto img = o.AddComponent<RawImage>();
    ApplyGraphic(*img, s);
    if (s.Has("texture")) img->SetTexture(s.AssetRef<Texture2D>("texture"));
    // The four-sided type serves only as a carrier here: z and w hold a width and a height, not a
    // right and a top edge. The default shows the full texture.
    Vector4 uv = s.Vec4<Vector4>("uvRect", {0, 0, 1, 1});
    img->SetUvRect({uv.x, uv.y, uv.z, uv.w});
    return img;
}

// Fonts made from the bytes of a data asset, one per asset while both live: every text of every
// instance that names the asset shares it, instead of copying and opening the file again.
struct FontOfAssetEntry {
    // Tells whether the entry still belongs to the asset at its key's address, because a new asset
    // can be allocated where a destroyed one was.
    std::weak_ptr<Asset> asset;
    // Weak, so a font goes away with its last user, and the entry then counts as stale.
    std::weak_ptr<Font> font;
};
// Created on first use. Nothing locks the map, so calls that reach it must not overlap.
std::unordered_map<const Asset*, FontOfAssetEntry>& FontsOfAssets() {
    static std::unordered_map<const Asset*, FontOfAssetEntry> fonts;
    return fonts;
}
// Returns the cached font only if the asset and the font are both still alive; otherwise it drops
// the stale entry and returns null, and the caller makes a new font.
std::shared_ptr<Font> FontOfAsset(const std::shared_ptr<Asset>& asset) {
    if (!asset) return nullptr;
    auto& fonts = FontsOfAssets();
    auto it = fonts.find(asset.get());
    if (it == fonts.end()) return nullptr;
    // An address match is not enough: the weak reference must lock to this very asset, or the font
    // could come from the bytes of a dead one.
    if (it->second.asset.lock() == asset)
        if (auto font = it->second.font.lock()) return font;
    fonts.erase(it);
    return nullptr;
}
// Sweeps out all dead entries before adding one, so the map does not grow as assets come and go.
// The full pass is paid only when a font has just been made. The asset must not be null.
void KeepFontOfAsset(const std::shared_ptr<Asset>& asset, const std::shared_ptr<Font>& font) {
    auto& fonts = FontsOfAssets();
    for (auto it = fonts.begin(); it != fonts.end();)
        it = it->second.asset.expired() || it->second.font.expired() ? fonts.erase(it) : std::next(it);
    fonts[asset.get()] = {asset, font};
}

// Tries the sources in order: a string goes to the font lookup by name, and a reference may give a
// Font directly, a font cached for that asset, or one built from the asset's bytes. The cache goes
// by asset object, not by path.
std::shared_ptr<Font> FontSetting(const Settings& s) {
    const Json& j = s.At("font");
    if (j.is_string()) return Font::Find(j.get<std::string>());
    std::string path = ObjectTemplate::ReferencePath(j);
    if (path.empty()) s.Fail("font", "a font name or an asset reference {\"asset\": path}");
    auto asset = s.tpl().GetReference(path);
    if (auto f = std::dynamic_pointer_cast<Font>(asset)) return f;
    if (auto cached = FontOfAsset(asset)) return cached;
    std::shared_ptr<Font> font;
    if (auto b = std::dynamic_pointer_cast<BytesAsset>(asset)) font = Font::FromBytes(path, b->bytes());
    else if (auto t = std::dynamic_pointer_cast<TextAsset>(asset)) font = Font::FromBytes(path, t->bytes());
    // Not in the bundle: a font that reports it and measures with the fallback.
    else return Font::FromBytes(path, {});
    // Only fonts built from a real asset get here; the fallback branch has already returned, so a
    // missing asset is looked up again next time.
    KeepFontOfAsset(asset, font);
    return font;
}

}  // namespace

// Apart from the font and the graphic settings, an absent setting resets the text to the default
// written here. A derived kind with other defaults must apply them after this call.
void ApplyTextSettings(Text& text, const TemplateSettings& s) {
    Text* t = &text;
    ApplyGraphic(*t, s);
    if (s.Has("font")) t->SetFont(FontSetting(s));
    t->SetFontSize(s.Int("fontSize", 14));
    t->SetFontStyle(static_cast<FontStyle>(s.Enum("fontStyle", {"Normal", "Bold", "Italic", "BoldAndItalic"}, 0)));
    // The names run row by row from the top, like TextAnchor: "MiddleRight" is at position 5,
    // which is TextAnchor::MiddleRight.
    t->SetAlignment(static_cast<TextAnchor>(s.Enum("alignment", {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                                                 "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"},
                                                   0)));
    // The short name wins when both spellings are present; the best-fit setting below works the
    // same way.
    t->SetSupportRichText(s.Bool(s.Has("richText") ? "richText" : "supportRichText", true));
    t->SetResizeTextForBestFit(s.Bool(s.Has("bestFit") ? "bestFit" : "resizeTextForBestFit", false));
    t->SetResizeTextMinSize(s.Int("resizeTextMinSize", 10));
    t->SetResizeTextMaxSize(s.Int("resizeTextMaxSize", 40));
    t->SetLineSpacing(s.Float("lineSpacing", 1.0f));
    t->SetHorizontalOverflow(static_cast<HorizontalWrapMode>(s.Enum("horizontalOverflow", {"Wrap", "Overflow"}, 0)));
    t->SetVerticalOverflow(static_cast<VerticalWrapMode>(s.Enum("verticalOverflow", {"Truncate", "Overflow"}, 0)));
}

namespace {

Ref<Component> MakeText(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto t = o.AddComponent<Text>();
    t->SetText(s.String("text", ""));
    ApplyTextSettings(*t, s);
    return t;
}

Ref<Component> MakeButton(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto b = o.AddComponent<Button>();
    b->SetInteractable(s.Bool("interactable", true));
    // The default, 1, is ColorTint, so a button without this setting uses the colours read below.
    b->SetTransition(static_cast<Button::Transition>(s.Enum("transition", {"None", "ColorTint", "SpriteSwap", "Animation"}, 1)));
    if (s.Has("colors")) {
        const Json& j = s.At("colors");
        if (!j.is_object()) s.Fail("colors", "an object of colours");
        // Starts from the block's own defaults and replaces just the keys given: with only
        // "pressedColor", the other colours stay those of a fresh ColorBlock.
        ColorBlock cb;
        auto col = [&](const char* k, Color& out) {
            if (j.contains(k)) out = s.ColorAt(j[k], k);
        };
        col("normalColor", cb.normalColor);
        col("highlightedColor", cb.highlightedColor);
        col("pressedColor", cb.pressedColor);
        col("selectedColor", cb.selectedColor);
        col("disabledColor", cb.disabledColor);
        if (j.contains("colorMultiplier") && j["colorMultiplier"].is_number()) cb.colorMultiplier = j["colorMultiplier"].get<float>();
        if (j.contains("fadeDuration") && j["fadeDuration"].is_number()) cb.fadeDuration = j["fadeDuration"].get<float>();
        b->SetColors(cb);
    }
    return b;
}

// {"type": "InputField", "characterLimit": 12, "caretBlinkRate": 0.85, "caretWidth": 2,
//  "caretColor": [r, g, b, a], "interactable": true}; its Text and Placeholder are the children
// of those names.
Ref<Component> MakeInputField(SceneObject& o, const TplComponent& c, const ObjectTemplate& tpl) {
    Settings s(c, tpl);
    auto f = o.AddComponent<InputField>();
    f->SetCharacterLimit(s.Int("characterLimit", 0));
    f->SetCaretBlinkRate(s.Float("caretBlinkRate", InputField::DefaultCaretBlinkRate));
    f->SetCaretWidth(s.Float("caretWidth", 2.0f));
    Color caret;
    // Called only when a colour was given, so a field without one is not forced to the value of an
    // unset Color.
    if (s.ColorSetting("caretColor", caret)) f->SetCaretColor(caret);
    f->SetInteractable(s.Bool("interactable", true));
    return f;
}

}  // namespace

// Has to run before templates using these kinds are instantiated. The factories are local to this
// source, so this table is what makes them reachable; a new kind needs a factory of the same
// signature and a line here.
void RegisterTemplateComponents() {
    TemplateComponents::Register("Canvas", &MakeCanvas);
    TemplateComponents::Register("CanvasScaler", &MakeScaler);
    TemplateComponents::Register("CanvasGroup", &MakeGroup);
    TemplateComponents::Register("GraphicRaycaster", &MakeRaycaster);
    TemplateComponents::Register("RectMask2D", &MakeRectMask);
    TemplateComponents::Register("Image", &MakeImage);
    TemplateComponents::Register("RawImage", &MakeRawImage);
    TemplateComponents::Register("Text", &MakeText);
    TemplateComponents::Register("Button", &MakeButton);
    TemplateComponents::Register("InputField", &MakeInputField);
}

}  // namespace engine::ui
