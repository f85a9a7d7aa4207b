/*
 * Puts a full-screen multiplication question over the active scene and reports through one of two
 * callbacks whether it was solved. Show creates the scene object, Build fills it with generated
 * shapes, labels and buttons, and the Open routine blurs a capture of the frame behind it before
 * digits are accepted. Enter collects the digits; a full-length answer leads to Close(true) or to
 * WrongAnswer, which shakes the panel and asks anew. Close hands over to Exit, which fades out,
 * releases the shared instance and then calls back, while OnDestroy reports a cancellation when
 * the object goes away by another path. The flags accepting_ and closing_ keep input, animations
 * and closing from overlapping.
 */
#include "shell/native/ParentShopGate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/RoutineWait.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "shell/audio/AudioManager.h"
#include "shell/native/ParentShopGateResources.h"

namespace Tovik {

using engine::Color;
using engine::Ref;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;

// Tested with IsAlive, so a gate whose object has been destroyed elsewhere no longer counts as
// open.
engine::Ref<ParentShopGate> ParentShopGate::instance;

namespace {

constexpr int kUiLayer = 5;
// Animate and Exit write their progress as 4 * e, which is e / 0.25; a change here or of
// kCloseSeconds needs that factor changed too, or the motion ends early or jumps.
constexpr float kOpenSeconds = 0.25f;
// Shorter than the panel's 0.25 s, so the backdrop has reached its final alpha while the panel is
// still moving.
constexpr float kBackdropFadeSeconds = 0.16f;
constexpr float kShakeSeconds = 0.36f;
constexpr float kCloseSeconds = 0.25f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The questions' generator: one per run, seeded from the random device and the clock (a
// device that gives little entropy still differs from run to run).
struct Questions {
    std::mt19937_64 engine;
    // The codes run from 22 to 99, so -1 equals none of them and leaves the first question
    // unrestricted.
    int previous = -1;  // 10 a + b of the last question
    Questions() {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        // A seed sequence works on 32-bit values, hence the two 64-bit clock readings go in as
        // halves.
        std::seed_seq seq{device(), device(), device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                          static_cast<unsigned>(wall), static_cast<unsigned>(wall >> 32)};
        engine.seed(seq);
    }
};

// Created on first use and shared by all gates, so the check against the previous question also
// holds between one gate and the next.
Questions& Q() {
    static Questions q;
    return q;
}

// Ends in the engine's fallback font when the list is missing, is not an object, or has no string
// under the key. A default-constructed Json, as Load passes after a parse failure, takes that path
// as well.
std::shared_ptr<engine::Font> FontNamed(const engine::Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return engine::Font::Fallback();
    const std::string name = j[key].get<std::string>();
    // A font file among the resources, else a font the engine knows by name.
    if (auto bytes = engine::Resources::LoadTextAsset(name)) {
        return engine::Font::FromBytes(name, bytes->bytes());
    }
    return engine::Font::Find(name);
}

// A white texture whose alpha is coverage(x + 0.5 - 64, y + 0.5 - 64), to the nearest 255th
// (ties to even, as the rounding of the platform does).
template <class F>
std::shared_ptr<engine::Texture2D> ShapeTexture(const char* name, F coverage) {
    // The 64 subtracted below is half the side written as a number: the shapes are centred only
    // while kShapeSize is 128.
    constexpr int n = ParentShopGate::kShapeSize;
    auto t = std::make_shared<engine::Texture2D>(n, n, name);
    engine::Bytes px(static_cast<std::size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The half moves the sample to the middle of the texel: x = 0 gives -63.5 and x = 127
            // gives 63.5, symmetrical about the centre.
            const float dx = static_cast<float>(x) + 0.5f - 64.0f, dy = static_cast<float>(y) + 0.5f - 64.0f;
            const float alpha = Clamp01(coverage(dx, dy));
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 4];
            // White texels leave the colour to the Image that shows the sprite, so one texture
            // serves shapes of several colours.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::nearbyint(alpha * 255.0f));
        }
    t->LoadRawTextureData(std::move(px));
    return t;
}

// A key of the gate: it hears the clicks the event system delivers for its button (a pointer
// pressed and released on it), and nothing else; the button beside it only gives the tints.
// Button.Press and onClick:Invoke, which scripts can reach, do not answer the gate.
class GateKey : public engine::Component, public engine::IPointerClickHandler {
public:
    std::function<void()> onClick;
    void OnPointerClick(engine::PointerEventData& e) override {
        if (e.button != engine::PointerEventData::InputButton::Left) return;
        // The Button is optional here: without one the click goes through, with one that is not
        // interactable it is dropped.
        Ref<engine::Button> button = gameObject().GetComponent<engine::Button>();
        if (button && !button->IsInteractable()) return;
        if (onClick) onClick();
    }
};

}  // namespace

// ---- assets ----

ParentShopGateAssets ParentShopGateAssets::Load() {
    // Problems with the fonts list are logged and do not stop the gate: j then stays null and both
    // fonts become the fallback.
    ParentShopGateAssets a;
    engine::Json j;
    if (auto text = engine::Resources::LoadTextAsset("ParentShopGate/Fonts")) {
        try {
            j = engine::ParseJson(text->text());
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("ParentShopGate: the fonts list does not parse: ") + e.what());
        }
    } else {
        engine::Log::Warning("ParentShopGate: no built-in resource \"ParentShopGate/Fonts\"; the engine's font is used");
    }
    a.chinese = FontNamed(j, "chinese");
    a.numbers = FontNamed(j, "numbers");
    return a;
}

// ---- the interface ----

bool ParentShopGate::IsOpen() { return instance.IsAlive(); }

ParentShopGate* ParentShopGate::Current() { return instance.Get(); }

// Takes ownership of both callbacks. At most one of them is called, and either may be empty.
// Without an active scene the cancellation is called before Show returns; otherwise the outcome
// comes later, from Exit or OnDestroy.
void ParentShopGate::Show(Callback verified, Callback cancelled) {
    if (IsOpen()) return;  // the new callbacks are dropped
    engine::Scene* scene = engine::Scene::Active();
    if (!scene) {
        // Nothing to ask the question in: the protected action does not go on.
        engine::Log::Error("ParentShopGate: there is no scene to show the gate in; the request is cancelled");
        if (cancelled) cancelled();
        return;
    }
    Ref<SceneObject> object = scene->CreateUIObject("ParentShopGate");
    Ref<ParentShopGate> gate = object->AddComponent<ParentShopGate>();
    // Set before Build and the first routine, so that from here on another Show finds the gate
    // open and returns.
    instance = gate;
    gate->completed = std::move(verified);
    gate->cancelled = std::move(cancelled);
    // Stays in force for the life of the gate; Exit and OnDestroy lift it again. A new way of
    // ending the gate has to do the same, or injected input stays refused.
    engine::Input::SetScriptInjectionRefused(true);
    gate->Build();
    gate->StartRoutine(gate->Open());
}

// Without a gate this does nothing. With one, the cancelled callback follows after the closing
// animation, not inside this call.
void ParentShopGate::Cancel() {
    if (ParentShopGate* g = instance.Get()) g->Close(false);
}

// Forgetting the previous question as well makes the sequence depend on the seed alone. The
// distribution's algorithm is left to the standard library, so the same seed may give other
// questions on another implementation.
void ParentShopGate::SeedQuestions(std::uint64_t seed) {
    Q().engine.seed(seed);
    Q().previous = -1;
}

// ---- building ----

Ref<RectTransform> ParentShopGate::Rect(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 position) {
    // Each part gets the layer itself, since a new object is not assumed to take over that of its
    // parent.
    Ref<SceneObject> o = parent->scene().CreateUIObject(name, parent);
    o->SetLayer(kUiLayer);
    RectTransform* rt = o->rectTransform();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return Ref<RectTransform>(rt);
}

// The order matters in several places: shapes before the images that use them, labels before
// ApplyLayout and NextQuestion, which change them. Objects created later among siblings are drawn
// above the earlier ones.
void ParentShopGate::Build() {
    // Has to precede the first lookup by resource name, which is the fonts list in Load.
    RegisterParentShopGateResources();
    // 1. fonts
    assets = ParentShopGateAssets::Load();
    // 2. a canvas over everything, taking the pointer, scaled with the screen
    SceneObject& root = gameObject();
    root.SetLayer(kUiLayer);
    const Ref<SceneObject> self(&root);
    auto canvas = root.AddComponent<engine::Canvas>();
    canvas->SetRenderMode(engine::Canvas::RenderMode::ScreenSpaceOverlay);
    canvas->SetSortingOrder(kSortingOrder);
    auto scaler = root.AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({kReferenceWidth, kReferenceHeight});
    // Expand scales by the smaller of the two screen-to-reference ratios. ApplyLayout computes the
    // same minimum as s to turn pixels into canvas units, so the two must be changed together.
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    root.AddComponent<engine::GraphicRaycaster>();
    // 3. the backdrop: the blurred capture (until then nothing), taking every pointer event
    auto stretch = [](RectTransform* rt) {
        rt->SetAnchorMin({0.0f, 0.0f});
        rt->SetAnchorMax({1.0f, 1.0f});
        rt->SetOffsetMin({0.0f, 0.0f});
        rt->SetOffsetMax({0.0f, 0.0f});
    };
    Ref<RectTransform> back = Rect("Backdrop", self, {0.0f, 0.0f}, {0.0f, 0.0f});
    stretch(back.Get());
    backdrop = back->gameObject().AddComponent<engine::CanvasGroup>();
    backdrop->SetAlpha(0.0f);
    blurImage = back->gameObject().AddComponent<engine::RawImage>();
    // Fully transparent until Open has a blurred texture to show; otherwise an untextured image
    // would appear as a plain white area during the fade.
    blurImage->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
    // 4. the dim layer over it
    Ref<RectTransform> dim = Rect("Dim", Ref<SceneObject>(&back->gameObject()), {0.0f, 0.0f}, {0.0f, 0.0f});
    stretch(dim.Get());
    // A child of the backdrop, so the backdrop's group alpha fades blur and dimming together.
    dim->gameObject().AddComponent<engine::Image>()->SetColor({0.08235294f, 0.13725491f, 0.12941177f, 0.6509804f});
    // 5. the layout node, 6. the panel
    layout_ = Rect("Layout", self, {0.0f, 0.0f}, {0.0f, 0.0f});
    panel_ = Rect("Panel", Ref<SceneObject>(&layout_->gameObject()), {kPanelWidth, kPanelHeight}, panelOrigin);
    // The resting position: the shake returns to it and ApplyLayout subtracts it when centring the
    // panel.
    panelOrigin = panel_->anchoredPosition();
    // Half size and zero alpha are the values Animate produces at time 0, so the opening starts
    // without a jump.
    panel_->SetLocalScale({0.5f, 0.5f, 0.5f});
    panelGroup = panel_->gameObject().AddComponent<engine::CanvasGroup>();
    panelGroup->SetAlpha(0.0f);
    auto background = panel_->gameObject().AddComponent<engine::RawImage>();
    background->SetTexture(engine::Resources::Load<engine::Texture2D>("ParentShopGate/Background"));
    background->SetUvRect({0.0f, 0.0f, 0.96292585f, 1.0f});
    // The buttons are the only parts of the panel that take the pointer; a press beside them
    // reaches the backdrop and stops there.
    background->SetRaycastTarget(false);
    if (!background->texture()) engine::Log::Warning("ParentShopGate: no built-in panel texture; the panel is plain");
    // 7. shapes
    CreateShapes();
    // 8. the question
    const Ref<SceneObject> panelObject(&panel_->gameObject());
    const Color signs{0.9647059f, 0.8117647f, 0.5764706f, 1.0f};
    Label("Instruction", panelObject, "为确保是家长在操作", false, 40, {0.62352943f, 0.47843137f, 0.4392157f, 1.0f},
          {20.0f, 311.0f}, {650.0f, 65.0f});
    ImageAt("Underline", panelObject, pill, {1.0f, 0.972549f, 0.72156864f, 1.0f}, {20.0f, 224.0f}, {375.0f, 47.0f});
    // Created after the underline so that it is drawn over it, and kept as a field because
    // ApplyLayout changes its font size and box.
    title = Label("Title", panelObject, "请先选择答案", false, 54, ink, {20.0f, 250.0f}, {650.0f, 80.0f});
    // The factors and the answer start empty; NextQuestion at the end of Build fills in the first
    // two.
    left = Label("FactorA", panelObject, "", true, 87, ink, {-237.0f, 113.0f}, {100.0f, 120.0f});
    Label("Times", panelObject, "×", true, 79, signs, {-149.0f, 113.0f}, {100.0f, 120.0f});
    right = Label("FactorB", panelObject, "", true, 87, ink, {-61.0f, 113.0f}, {100.0f, 120.0f});
    Label("Equals", panelObject, "=", true, 79, signs, {49.0f, 113.0f}, {100.0f, 120.0f});
    ImageAt("AnswerPill", panelObject, pill, {1.0f, 0.9490196f, 0.8039216f, 1.0f}, {233.0f, 113.0f}, {208.0f, 127.0f});
    answer = Label("Answer", panelObject, "", true, 87, ink, {233.0f, 113.0f}, {208.0f, 127.0f});
    // 9. the digits: 1 to 5 above, 6 to 9 and 0 below
    buttons_.assign(11, Ref<RectTransform>());
    for (int i = 0; i < 10; ++i) {
        const int d = i < 9 ? i + 1 : 0;
        // Five columns 160 apart and two rows 164 apart. For i = 7, the digit 8, this gives x = 2
        // * 160 - 300 = 20 and y = -164 - 52 = -216.
        const Vector2 at{static_cast<float>((i % 5) * 160 - 300), static_cast<float>((i / 5) * -164 - 52)};
        // The click handlers hold a Ref and look it up on each click instead of keeping a bare
        // this, so a click that arrives after the gate's end does nothing.
        Ref<ParentShopGate> gate(this);
        Ref<RectTransform> button = ButtonAt("Digit" + std::to_string(d), circle, {1.0f, 0.827451f, 0.0f, 1.0f}, at,
                                             {124.0f, 124.0f}, [gate, d] {
                                                 if (ParentShopGate* g = gate.Get()) g->Enter(d);
                                             });
        Label("Number", Ref<SceneObject>(&button->gameObject()), std::to_string(d), true, 80, ink, {0.0f, 0.0f},
              {124.0f, 124.0f});
        // Stored by digit, not by position in the grid: the 0, placed last, is in slot 0. Slot 10
        // is left for the close button.
        buttons_[static_cast<std::size_t>(d)] = button;
    }
    // 10. the close button with its cross
    Ref<ParentShopGate> gate(this);
    Ref<RectTransform> close = ButtonAt("Close", closeShape, {1.0f, 0.7254902f, 0.24313726f, 1.0f}, {530.0f, 214.0f},
                                        {130.0f, 140.0f}, [gate] {
                                            if (ParentShopGate* g = gate.Get()) g->Close(false);
                                        });
    buttons_[10] = close;
    const Ref<SceneObject> closeObject(&close->gameObject());
    ImageAt("Cross1", closeObject, pill, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f}, {72.0f, 20.0f})->SetLocalRotation(45.0f);
    ImageAt("Cross2", closeObject, pill, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f}, {72.0f, 20.0f})->SetLocalRotation(-45.0f);
    // 11. fit the screen, 12. sounds and the first question
    ApplyLayout(engine::Screen::safeArea());
    // A clip that is not found stays null, and PlayAnswerSound then plays nothing.
    wrongSound = engine::Resources::Load<engine::AudioClip>("ParentShopGate/wrong");
    rightSound = engine::Resources::Load<engine::AudioClip>("ParentShopGate/right");
    NextQuestion();
}

// A disc of radius 64 with an edge one texel wide: alpha is 1 up to distance 63 and 0 from 64 on.
// At dx = -63.5, dy = 0.5 the distance is about 63.502, so the coverage is 0.498 and the stored
// alpha 127.
std::shared_ptr<engine::Texture2D> ParentShopGate::MakeShapeTexture() {
    return ShapeTexture("ParentGateRoundedShape", [](float dx, float dy) { return 64.0f - std::sqrt(dx * dx + dy * dy); });
}

// A rounded square with half side 34 + 30 = 64 and corner radius 30. d is the signed distance to
// its outline, negative inside, and 0.5 - d gives half coverage on the outline itself. At (63.5,
// 0.5) d is -0.5 and alpha 1; at (63.5, 63.5) d is about 11.7 and alpha 0.
std::shared_ptr<engine::Texture2D> ParentShopGate::MakeCloseTexture() {
    return ShapeTexture("ParentGateCloseShape", [](float dx, float dy) {
        const float qx = std::fabs(dx) - 34.0f, qy = std::fabs(dy) - 34.0f;
        const float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
        const float d = std::min(std::max(qx, qy), 0.0f) + std::sqrt(mx * mx + my * my) - 30.0f;
        return 0.5f - d;
    });
}

void ParentShopGate::CreateShapes() {
    shapeTexture = MakeShapeTexture();
    const engine::Rect whole{0.0f, 0.0f, static_cast<float>(kShapeSize), static_cast<float>(kShapeSize)};
    // Circle and pill share one texture but must remain two sprites, because ImageAt tells them
    // apart by pointer to choose the drawing type.
    circle = engine::Sprite::Create(shapeTexture, whole, {0.5f, 0.5f}, 100.0f);
    // Borders of 63 keep the round ends out of the part that is stretched when the image is
    // sliced.
    pill = engine::Sprite::Create(shapeTexture, whole, {0.5f, 0.5f}, 100.0f, {63.0f, 63.0f, 63.0f, 63.0f});
    closeTexture = MakeCloseTexture();
    // The border equals the corner radius used in MakeCloseTexture, so the corners keep their form
    // when the button is not square.
    closeShape = engine::Sprite::Create(closeTexture, whole, {0.5f, 0.5f}, 100.0f, {30.0f, 30.0f, 30.0f, 30.0f});
}

Ref<RectTransform> ParentShopGate::ImageAt(const std::string& name, const Ref<SceneObject>& parent,
                                           const std::shared_ptr<engine::Sprite>& sprite, Color color, Vector2 position,
                                           Vector2 size) {
    Ref<RectTransform> rt = Rect(name, parent, size, position);
    auto image = rt->gameObject().AddComponent<engine::Image>();
    image->SetSprite(sprite);
    image->SetColor(color);
    // Decoration lets the pointer through; ButtonAt switches this back on for its own image.
    image->SetRaycastTarget(false);
    if (sprite == circle) {
        image->SetType(engine::Image::Type::Simple);
    } else {
        image->SetType(engine::Image::Type::Sliced);
        // Scales the two borders, 63 + 63 = 126 texels, to the shorter side so that the ends
        // become full half circles. The 375 by 47 underline gets 126 / 47, about 2.68, and each
        // end is 63 / 2.68 = 23.5 units, half its height.
        if (sprite == pill) image->SetPixelsPerUnitMultiplier(126.0f / std::min(size.x, size.y));
    }
    return rt;
}

Ref<RectTransform> ParentShopGate::ButtonAt(const std::string& name, const std::shared_ptr<engine::Sprite>& sprite,
                                            Color color, Vector2 position, Vector2 size, std::function<void()> onClick) {
    Ref<RectTransform> rt = ImageAt(name, Ref<SceneObject>(&panel_->gameObject()), sprite, color, position, size);
    Ref<engine::Image> image = rt->gameObject().GetComponent<engine::Image>();
    image->SetRaycastTarget(true);
    auto button = rt->gameObject().AddComponent<engine::Button>();
    button->SetTargetGraphic(image.Get());
    engine::ColorBlock colors = button->colors();
    // The tint multiplies the image's colour, so white means no change under the pointer.
    colors.highlightedColor = {1.0f, 1.0f, 1.0f, 1.0f};
    colors.pressedColor = {0.94f, 0.87f, 0.73f, 1.0f};
    button->SetColors(colors);
    rt->gameObject().AddComponent<GateKey>()->onClick = std::move(onClick);
    return rt;
}

// A numeric label uses the number font in bold and gets an outline; the others use the Chinese
// font without one. Text of a numeric label has to be changed through SetLabel, or the outline
// copies keep the old text.
Ref<engine::Text> ParentShopGate::Label(const std::string& name, const Ref<SceneObject>& parent, const std::string& text,
                                        bool numeric, int fontSize, Color color, Vector2 position, Vector2 size) {
    auto make = [&](const Ref<SceneObject>& under, const std::string& n, Vector2 at) {
        Ref<RectTransform> rt = Rect(n, under, size, at);
        auto t = rt->gameObject().AddComponent<engine::Text>();
        t->SetFont(numeric ? assets.numbers : assets.chinese);
        t->SetText(text);
        t->SetFontSize(fontSize);
        t->SetColor(color);
        t->SetAlignment(engine::TextAnchor::MiddleCenter);
        t->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
        t->SetVerticalOverflow(engine::VerticalWrapMode::Overflow);
        t->SetRaycastTarget(false);
        if (numeric) t->SetFontStyle(engine::FontStyle::Bold);
        return t;
    };
    Ref<engine::Text> label = make(parent, name, position);
    if (numeric) {
        // The outline: four copies in the label's colour, 1.2 units off along the diagonals,
        // drawn with the label (they follow its alpha through the groups above).
        Outlined o{label.Get(), {}};
        const Ref<SceneObject> under(&label->gameObject());
        // The copies are children of the label, so they move and scale with it and need only their
        // own small offset.
        for (Vector2 d : {Vector2{1.2f, 1.2f}, Vector2{-1.2f, 1.2f}, Vector2{1.2f, -1.2f}, Vector2{-1.2f, -1.2f}})
            o.copies.push_back(make(under, "Outline", d));
        // Kept for SetLabel, which finds the copies by the label's pointer.
        outlines_.push_back(std::move(o));
    }
    return label;
}

void ParentShopGate::SetLabel(const Ref<engine::Text>& label, const std::string& text) {
    if (!label) return;
    label->SetText(text);
    for (Outlined& o : outlines_)
        if (o.label == label.Get())
            for (auto& c : o.copies)
                if (c) c->SetText(text);
}

// ---- layout ----

engine::Rect ParentShopGate::CalculatePanelRect(Vector2 viewport, engine::Rect safeArea) {
    // An empty safe area is taken as the whole viewport; the viewport's height must not be 0, as
    // the aspect ratio divides by it.
    if (safeArea.width <= 0.0f || safeArea.height <= 0.0f) safeArea = {0.0f, 0.0f, viewport.x, viewport.y};
    const float W = safeArea.width, H = safeArea.height;
    const float base = std::min(W / kReferenceWidth, H / kReferenceHeight);
    // The largest scale at which the panel stays within 94 % of the safe area's width and 85 % of
    // its height.
    const float fit = std::min(W * 0.94f / kPanelWidth, H * 0.85f / kPanelHeight);
    // Blends by the viewport's aspect ratio: 0 up to 1.6 (16:10), 1 from about 1.778 (16:9), so
    // 1.689 gives about 0.5. At 0 the reference scale and the full offset of (-20, -36) apply; at
    // 1 the panel is fitted and centred in the safe area.
    const float t = Clamp01((viewport.x / viewport.y - 1.6f) / 0.17777777f);
    const float r = base + t * (fit - base);
    const Vector2 size{kPanelWidth * r, kPanelHeight * r};
    const Vector2 centre{safeArea.x + W * 0.5f + (1.0f - t) * r * -20.0f, safeArea.y + H * 0.5f + (1.0f - t) * r * -36.0f};
    return {centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
}

void ParentShopGate::ApplyLayout(engine::Rect safeArea) {
    // Remembered for Update, which calls this method again as soon as one of the three values
    // differs.
    layoutWidth = engine::Screen::width();
    layoutHeight = engine::Screen::height();
    layoutSafeArea = engine::Screen::safeArea();
    const float w = static_cast<float>(layoutWidth), h = static_cast<float>(layoutHeight);
    const engine::Rect rect = CalculatePanelRect({w, h}, safeArea);
    const float s = std::min(w / kReferenceWidth, h / kReferenceHeight);
    // The wanted width in pixels, divided by the panel's own width and by the canvas scale, leaves
    // the local scale of the layout node.
    const float k = rect.width / kPanelWidth / s;
    layout_->SetLocalScale({k, k, k});
    const Vector2 centre = rect.center();
    // Converts the pixel offset from the screen's centre into canvas units. The panel sits at
    // panelOrigin inside the node, and that offset is scaled by k too, so it is taken off to bring
    // the panel itself to the centre.
    layout_->SetAnchoredPosition({(centre.x - w * 0.5f) / s - panelOrigin.x * k, (centre.y - h * 0.5f) / s - panelOrigin.y * k});
    // The title is laid out at the size it is shown at, then scaled back.
    const int m = static_cast<int>(std::ceil(std::max(k, 1.0f)));
    if (title) {
        const float fm = static_cast<float>(m);
        title->SetFontSize(54 * m);
        title->rectTransform()->SetSizeDelta({650.0f * fm, 80.0f * fm});
        title->transform().SetLocalScale({1.0f / fm, 1.0f / fm, 1.0f / fm});
    }
}

// ---- questions and answers ----

void ParentShopGate::NextQuestion() {
    // Both limits are included, so the products run from 4 to 81 and have one or two digits.
    std::uniform_int_distribution<int> factor(2, 9);
    Questions& q = Q();
    // Draws again only when the same factors come in the same order; 3 × 7 may be followed by 7 ×
    // 3.
    do {
        a_ = factor(q.engine);
        b_ = factor(q.engine);
    } while (10 * a_ + b_ == q.previous);
    q.previous = 10 * a_ + b_;
    digits_.clear();
    SetLabel(left, std::to_string(a_));
    SetLabel(right, std::to_string(b_));
    SetLabel(answer, "");
}

// Judges the answer as soon as it has as many digits as the product; there is no confirm key and
// no way to delete. For 7 × 8 = 56 a 5 waits for a second digit, while for 2 × 3 = 6 the first
// digit decides, so a leading 0 is wrong at once.
void ParentShopGate::Enter(int digit) {
    if (!accepting_ || closing_) return;
    if (digit < 0 || digit > 9) return;
    digits_ += static_cast<char>('0' + digit);
    SetLabel(answer, digits_);
    const std::string product = std::to_string(a_ * b_);
    if (digits_.size() < product.size()) return;
    // Cleared before the sound and the animation, so further taps cannot add digits to an answer
    // already judged.
    accepting_ = false;
    const bool correct = digits_ == product;
    PlayAnswerSound(correct);
    if (correct) Close(true);
    else StartRoutine(WrongAnswer());
}

// Sound is optional: without an audio manager or clip the answer is handled just the same.
void ParentShopGate::PlayAnswerSound(bool correct) {
    auto& audio = Framework::AudioManager::instance;
    if (!audio) return;
    const auto& clip = correct ? rightSound : wrongSound;
    if (clip) audio->PlayLocalSound(clip);
}

// The first call decides the outcome: Escape or the close button during the exit after a right
// answer does not turn it into a cancellation.
void ParentShopGate::Close(bool verified) {
    if (closing_) return;
    accepting_ = false;
    closing_ = true;
    // Ends a running opening or shake, which would otherwise fight with Exit over scale and alpha.
    // It must come before Exit is started, or it would stop that as well.
    StopAllRoutines();
    StartRoutine(Exit(verified));
}

// ---- routines ----

engine::Routine ParentShopGate::Open() {
    // The capture needs a finished frame, and closing is possible during both waits, hence the
    // checks after them.
    co_await engine::WaitEndOfFrame();
    if (closing_) co_return;
    // The frame as it is drawn now, with the gate still invisible over it.
    std::shared_ptr<engine::ScreenCaptureRequest> shot = engine::ScreenCapture::CaptureToTexture();
    co_await engine::WaitFor(std::shared_ptr<const engine::AsyncOperation>(shot));
    if (closing_) co_return;
    if (shot->texture()) {
        std::shared_ptr<engine::Texture2D> capture = shot->texture();
        try {
            // A quarter of the screen in each direction, at least 1 by 1: 1920 by 1080 becomes 480
            // by 270. Fewer texels make the blur cheaper and let the same step reach further on
            // the screen.
            blurred_ = std::make_shared<engine::Texture2D>(std::max(1, engine::Screen::width() / 4),
                                                           std::max(1, engine::Screen::height() / 4), "ParentShopGate/Blurred");
            auto temporary = std::make_shared<engine::Texture2D>(blurred_->width(), blurred_->height(), "ParentShopGate/BlurTemp");
            auto material = std::make_shared<engine::Material>("ParentShopGate/Blur",
                                                                engine::Resources::Load<engine::Shader>("ParentShopGate/Blur"));
            engine::Graphics::Blit(*capture, *blurred_);
            // Each round blurs horizontally into the temporary texture and vertically back, as a
            // pass cannot read the texture it writes. After the second blit the result is in
            // blurred_ again.
            for (int i = 0; i < 3; ++i) {
                material->SetVector("_Direction", 2.0f, 0.0f, 0.0f, 0.0f);
                engine::Graphics::Blit(*blurred_, *temporary, *material);
                material->SetVector("_Direction", 0.0f, 2.0f, 0.0f, 0.0f);
                engine::Graphics::Blit(*temporary, *blurred_, *material);
            }
            temporary->Destroy();
            material->Destroy();
            blurImage->SetTexture(blurred_);
            blurImage->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
        } catch (const std::exception& e) {
            // No blur: the dim layer alone.
            engine::Log::Warning(std::string("ParentShopGate: no blurred backdrop: ") + e.what());
            if (blurred_) blurred_->Destroy();
            // Leaves nothing for OnDestroy to destroy a second time.
            blurred_.reset();
        }
        // Reached with and without a blur; the full-size capture is not needed once it has been
        // scaled down.
        capture->Destroy();
    }
    co_await Animate(true);
    // Digits count only from here, after the opening animation; the close button and Escape work
    // earlier, since Close does not look at accepting_.
    if (!closing_) accepting_ = true;
}

engine::Routine ParentShopGate::Animate(bool opening) {
    // Unscaled time keeps the animation running when the game's time is stopped or slowed.
    const float start = engine::Time::unscaledTime();
    for (float e = 0.0f; e < kOpenSeconds; e = engine::Time::unscaledTime() - start) {
        const float p = Clamp01(4.0f * e);
        // Opening slows down towards the end: at 0.125 s p is 0.5, c is 0.875 and the scale
        // 0.9375. Closing is linear.
        const float c = opening ? 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p) : 1.0f - p;
        SetPanelScale(0.5f + 0.5f * c);
        SetPanelAlpha(c);
        SetBackdropAlpha(opening ? Clamp01(e / kBackdropFadeSeconds) : 1.0f - Clamp01(e / kBackdropFadeSeconds));
        co_await engine::WaitFrame();
    }
    // The last pass of the loop usually falls short of the full time, so the end values are set
    // exactly.
    SetPanelScale(opening ? 1.0f : 0.5f);
    SetPanelAlpha(opening ? 1.0f : 0.0f);
    SetBackdropAlpha(opening ? 1.0f : 0.0f);
}

engine::Routine ParentShopGate::WrongAnswer() {
    const float start = engine::Time::unscaledTime();
    for (float e = 0.0f; e < kShakeSeconds && !closing_; e = engine::Time::unscaledTime() - start) {
        // A sideways swing of up to 18 units that dies away linearly; 75 radians per second over
        // 0.36 s are 27 radians, a little over four swings.
        const float x = std::sin(75.0f * e) * 18.0f * (1.0f - Clamp01(e / kShakeSeconds));
        panel_->SetAnchoredPosition({panelOrigin.x + x, panelOrigin.y});
        co_await engine::WaitFrame();
    }
    panel_->SetAnchoredPosition(panelOrigin);
    // The new question appears only after the shake, so the wrong answer stays readable until
    // then.
    if (!closing_) {
        NextQuestion();
        accepting_ = true;
    }
}

engine::Routine ParentShopGate::Exit(bool verified) {
    // Starts from what is on the screen, not from the fully open state, because closing may
    // interrupt the opening animation.
    const float alpha = panelAlpha(), backAlpha = backdropAlpha(), scale = panel_->localScale().x;
    const float start = engine::Time::unscaledTime();
    for (float e = 0.0f; e < kCloseSeconds; e = engine::Time::unscaledTime() - start) {
        const float p = Clamp01(4.0f * e);
        // Starts slowly and speeds up: half way through q is 0.125 and the panel still has 87.5 %
        // of its starting alpha.
        const float q = p * p * p;
        SetPanelAlpha((1.0f - q) * alpha);
        SetPanelScale(scale + (0.5f - scale) * q);
        SetBackdropAlpha((1.0f - Clamp01(e / kBackdropFadeSeconds)) * backAlpha);
        co_await engine::WaitFrame();
    }
    SetPanelAlpha(0.0f);
    SetBackdropAlpha(0.0f);
    SetPanelScale(0.5f);
    // The chosen callback is taken out and both fields are emptied before the object is destroyed;
    // otherwise OnDestroy would find cancelled still set and report a second outcome.
    Callback taken = verified ? std::move(completed) : std::move(cancelled);
    completed = nullptr;
    cancelled = nullptr;
    if (instance.Get() == this) {
        // Released before the callback runs, so that the callback can itself show a new gate.
        instance.Reset();
        engine::Input::SetScriptInjectionRefused(false);
    }
    engine::Scene::Destroy(Ref<SceneObject>(&gameObject()));
    engine::Log::Info(verified ? "ParentShopGate: verified" : "ParentShopGate: not verified");
    if (taken) taken();
}

// ---- per frame and the end ----

void ParentShopGate::Update() {
    if (engine::Screen::width() != layoutWidth || engine::Screen::height() != layoutHeight ||
        !(engine::Screen::safeArea() == layoutSafeArea))
        ApplyLayout(engine::Screen::safeArea());
    // Counts as a cancellation, like the close button.
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) Close(false);
}

// After Exit both callbacks are empty and only the clean-up remains. If the object is destroyed in
// another way, for example with its scene, the request ends as cancelled, so the caller still gets
// an answer.
void ParentShopGate::OnDestroy() {
    Callback taken = std::move(cancelled);
    completed = nullptr;
    cancelled = nullptr;
    accepting_ = false;
    closing_ = true;
    // When a newer gate is already the live instance, its registration and its refusal of injected
    // input must stay. A handle that is no longer alive may be this gate's own, so it is cleared
    // as well.
    if (instance.Get() == this || !instance.IsAlive()) {
        instance.Reset();
        engine::Input::SetScriptInjectionRefused(false);
    }
    if (blurred_) blurred_->Destroy();
    // The sprites go before the textures they were created from.
    for (auto* s : {&circle, &pill, &closeShape})
        if (*s) (*s)->Destroy();
    for (auto* t : {&shapeTexture, &closeTexture})
        if (*t) (*t)->Destroy();
    // Comes last, when the shared state is already released and a new gate can be opened from the
    // callback.
    if (taken) taken();
}

// ---- small parts ----

void ParentShopGate::SetPanelAlpha(float alpha) {
    // The guards in these small setters and getters cover parts that were not built or are already
    // destroyed.
    if (panelGroup) panelGroup->SetAlpha(alpha);
}
void ParentShopGate::SetBackdropAlpha(float alpha) {
    if (backdrop) backdrop->SetAlpha(alpha);
}
void ParentShopGate::SetPanelScale(float scale) {
    if (panel_) panel_->SetLocalScale({scale, scale, scale});
}
float ParentShopGate::panelAlpha() const { return panelGroup ? panelGroup->alpha() : 0.0f; }
float ParentShopGate::backdropAlpha() const { return backdrop ? backdrop->alpha() : 0.0f; }
RectTransform* ParentShopGate::panel() const { return panel_.Get(); }
RectTransform* ParentShopGate::layout() const { return layout_.Get(); }

Vector2 ParentShopGate::ButtonCentre(int digit) const {
    // A negative number stands for the close button in slot 10; larger ones wrap, so 12 means the
    // digit 2. A missing button or image gives the default vector.
    const std::size_t i = digit < 0 ? 10 : static_cast<std::size_t>(digit % 10);
    if (i >= buttons_.size() || !buttons_[i]) return {};
    // Where the canvas's last layout put the button's image on the screen.
    if (Ref<engine::Canvas> canvas = gameObject().GetComponent<engine::Canvas>()) canvas->RaycastGraphics();
    Ref<engine::Image> image = buttons_[i]->gameObject().GetComponent<engine::Image>();
    if (!image) return {};
    const auto& c = image->screenCorners();
    // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre.
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

}  // namespace Tovik
