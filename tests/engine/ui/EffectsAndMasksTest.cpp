// What the draw list says of materials and masks: the effect each material asks for (the
// engine's effect shaders by name, the grey keyword of content shaders, rounded corners, an
// unknown shader drawn plainly with a warning), material modifiers and dirty-material
// callbacks, rectangular masks clipping the sub-tree below them in the list and for raycasts,
// and the hierarchy hooks that effects follow.
#include <memory>
#include <string>

#include "UIFixture.h"
#include "engine/assets/Material.h"
#include "engine/assets/MaterialEffect.h"
#include "engine/assets/Shader.h"
#include "engine/log/Log.h"
#include "engine/ui/MaterialModifier.h"
#include "engine/ui/RectMask2D.h"

namespace {

using namespace uitest;
using Tone = MaterialEffect::Tone;
using Blend = MaterialEffect::Blend;

const DrawItem* ItemOf(Canvas& canvas, const Graphic* g) {
    for (const DrawItem& item : canvas.drawList().items)
        if (item.graphic == g) return &item;
    return nullptr;
}

std::shared_ptr<Material> WithShader(const std::string& shaderName) {
    auto shader = Shader::Find(shaderName);
    return shader ? std::make_shared<Material>("m", shader) : std::make_shared<Material>("m", shaderName);
}

TEST_F(UITest, TheDrawListCarriesTheEffectOfEachGraphicsMaterial) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    // A content shader that can grey, as a bundle would hold it.
    auto canGrey = std::make_shared<Shader>("Tovik/UI/Lesson", std::string("Shader \"Tovik/UI/Lesson\" {\n Properties {\n"
                                                                          "  [Toggle(UI_GRAY)] _UseGray (\"Use Gray\", Float) = 0\n"
                                                                          "  _MainTex (\"Texture\", 2D) = \"white\" {}\n }\n}\n"));
    auto greyKeyword = std::make_shared<Material>("lesson", canGrey);
    greyKeyword->EnableKeyword("UI_GRAY");
    auto keywordWithoutProperty = WithShader("UI/Default");
    keywordWithoutProperty->EnableKeyword("UI_GRAY");
    struct Case {
        const char* what;
        std::shared_ptr<Material> material;
        Tone tone;
        Blend blend;
    };
    const Case cases[] = {
        {"no material: the default", nullptr, Tone::Normal, Blend::Normal},
        {"grey", WithShader("Tovik/UI/Default Gray"), Tone::Gray, Blend::Normal},
        {"grey ETC1", WithShader("Tovik/UI/DefaultETC1Gray"), Tone::Gray, Blend::Normal},
        {"flat", WithShader("Tovik/UI/PureColor"), Tone::Flat, Blend::Normal},
        {"flat ETC", WithShader("Tovik/UI/PureColorETC"), Tone::Flat, Blend::Normal},
        {"additive", WithShader("Tovik/UI/Additive"), Tone::Normal, Blend::Additive},
        {"premultiplied", WithShader("Tovik/UI/Premultiplied"), Tone::Normal, Blend::Premultiplied},
        {"UI_GRAY on a shader with _UseGray", greyKeyword, Tone::Gray, Blend::Normal},
        {"UI_GRAY on a shader without _UseGray", keywordWithoutProperty, Tone::Normal, Blend::Normal},
    };
    std::vector<Ref<Image>> images;
    for (const Case& c : cases) {
        images.push_back(MakeImage(c.what, root, {10, 10}));
        images.back()->SetMaterial(c.material);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DrawItem* item = ItemOf(*canvas, images[i].Get());
        ASSERT_NE(item, nullptr) << cases[i].what;
        EXPECT_EQ(item->effect.tone, cases[i].tone) << cases[i].what;
        EXPECT_EQ(item->effect.blend, cases[i].blend) << cases[i].what;
        EXPECT_EQ(item->material, images[i]->material()) << cases[i].what;
    }
    EXPECT_EQ(ItemOf(*canvas, images[0].Get())->material, Graphic::defaultGraphicMaterial());
    EXPECT_TRUE(ItemOf(*canvas, images[0].Get())->effect.plain());
}

TEST_F(UITest, AMaterialOfAnUnknownShaderIsDrawnPlainlyWithOneWarningNamingIt) {
    LogCapture logs;
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto a = MakeImage("A", root, {10, 10});
    auto b = MakeImage("B", root, {10, 10});
    // A name of its own in every run: each name is warned about once per process.
    static int run = 0;
    const std::string name = "Tovik/UI/NoSuchGlow" + std::to_string(++run);
    auto lost = std::make_shared<Material>("Assets/UI/glow.mat", name);
    lost->EnableKeyword("UI_GRAY");
    a->SetMaterial(lost);
    b->SetMaterial(lost);
    EXPECT_TRUE(ItemOf(*canvas, a.Get())->effect.plain());
    EXPECT_TRUE(ItemOf(*canvas, b.Get())->effect.plain());
    int warnings = 0;
    for (const auto& line : logs.Lines())
        if (line.type == LogType::Warning && line.text.find("\"" + name + "\"") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(UITest, RoundedCornersComeFromTheClipSizeAndTheRadius) {
    auto m = WithShader("UI/Default");
    m->SetVector("_ClipSize", 64, 32, 0, 0);
    EXPECT_FALSE(MaterialEffect::Of(m.get()).rounded()) << "no radius yet";
    m->SetFloat("_Radius", 8);
    MaterialEffect e = MaterialEffect::Of(m.get());
    EXPECT_TRUE(e.rounded());
    EXPECT_EQ(e.cornerRadius, 8.0f);
    m->SetVector("_ClipRadius", 12, 12, 0, 0);
    e = MaterialEffect::Of(m.get());
    EXPECT_EQ(e.cornerRadius, 12.0f) << "_ClipRadius comes first";
    EXPECT_EQ(e.clipWidth, 64.0f);
    EXPECT_EQ(e.clipHeight, 32.0f);
    m->SetVector("_ClipSize", 0, 0, 0, 0);
    EXPECT_FALSE(MaterialEffect::Of(m.get()).rounded()) << "an image without a sprite has no size to round";
}

class Swap : public Component, public IMaterialModifier {
public:
    std::shared_ptr<Material> to;
    int asked = 0;
    void Awake() override { GetComponent<Graphic>()->AddMaterialModifier(this); }
    void OnDestroy() override {
        if (auto g = GetComponent<Graphic>()) g->RemoveMaterialModifier(this);
    }
    std::shared_ptr<Material> GetModifiedMaterial(const std::shared_ptr<Material>& base) override {
        ++asked;
        return enabled() ? to : base;
    }
};

TEST_F(UITest, ModifiersChooseTheMaterialOfTheDrawListAndDirtyCallbacksRunOnEveryChange) {
    auto canvas = MakeCanvas();
    auto img = MakeImage("A", Ref<SceneObject>(&canvas->gameObject()), {10, 10});
    int changes = 0;
    int self = 0;
    img->RegisterDirtyMaterialCallback(&self, [&] { ++changes; });
    auto swap = img->gameObject().AddComponent<Swap>();
    swap->to = WithShader("Tovik/UI/Additive");
    EXPECT_EQ(ItemOf(*canvas, img.Get())->material, swap->to);
    EXPECT_EQ(ItemOf(*canvas, img.Get())->effect.blend, Blend::Additive);
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial()) << "the graphic's own material is untouched";

    img->SetMaterial(WithShader("UI/Default"));
    img->SetMaterial(img->assignedMaterial());  // the same again: no change
    img->SetMaterialDirty();
    EXPECT_EQ(changes, 2);
    img->SetMaterial(nullptr);
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial()) << "none is the default";
    EXPECT_EQ(changes, 3);
    img->UnregisterDirtyMaterialCallback(&self);
    img->SetMaterialDirty();
    EXPECT_EQ(changes, 3);

    Scene::DestroyImmediate(Ref<Component>(swap.Get()));
    EXPECT_EQ(ItemOf(*canvas, img.Get())->material, Graphic::defaultGraphicMaterial());
}

TEST_F(UITest, AMaskClipsItsSubTreeInTheDrawListAndForThePointer) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    // A viewport of 200 x 100 in the middle of the screen, a list taller than it.
    auto viewport = MakeRect("Viewport", root, {200, 100});
    auto frame = viewport->AddComponent<Image>();  // the mask's own graphic is not clipped
    viewport->AddComponent<RectMask2D>();
    auto row = MakeImage("Row", viewport, {180, 80}, {0, 60});      // half out at the top
    auto gone = MakeImage("Gone", viewport, {180, 40}, {0, 200});   // wholly out
    auto inner = MakeRect("Inner", viewport, {100, 100}, {50, 0});  // a nested mask
    inner->AddComponent<RectMask2D>()->SetPadding({10, 0, 0, 0});
    auto deep = MakeImage("Deep", inner, {100, 100});

    const DrawItem* own = ItemOf(*canvas, frame.Get());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->clipped);
    const DrawItem* r = ItemOf(*canvas, row.Get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->clipped);
    EXPECT_EQ(r->clip, (Rect{860, 490, 200, 100}));
    EXPECT_EQ(ItemOf(*canvas, gone.Get()), nullptr) << "wholly outside the mask: not drawn";
    const DrawItem* d = ItemOf(*canvas, deep.Get());
    ASSERT_NE(d, nullptr);
    // The inner mask spans x 960..1060 on the screen, less its left padding, inside the outer.
    EXPECT_EQ(d->clip, (Rect{970, 490, 90, 100}));

    // The row's upper part, beyond the viewport, takes no pointer: what lies below does.
    auto hit = [](Vector2 p) {
        auto h = EventSystem::RaycastFirst(p);
        return h.isValid() ? h.gameObject->name() : std::string();
    };
    EXPECT_EQ(hit({900, 570}), "Row");
    EXPECT_EQ(hit({900, 620}), "");
    EXPECT_EQ(hit({965, 540}), "Viewport") << "inside the inner mask's padding";
    EXPECT_EQ(hit({1000, 540}), "Deep");

    // Switching the mask off lets the row be drawn and hit whole.
    viewport->GetComponent<RectMask2D>()->SetEnabled(false);
    EXPECT_FALSE(ItemOf(*canvas, row.Get())->clipped);
    EXPECT_NE(ItemOf(*canvas, gone.Get()), nullptr);
    EXPECT_EQ(hit({900, 620}), "Row");
}

class HierarchyWatch : public Component {
public:
    std::vector<std::string>* log = nullptr;
    void OnTransformChildrenChanged() override { log->push_back(name() + ":children"); }
    void OnTransformParentChanged() override { log->push_back(name() + ":parent"); }
};

TEST_F(UITest, HierarchyHooksTellOfChildrenThatComeAndGo) {
    auto a = scene.CreateObject("A");
    auto b = scene.CreateObject("B");
    for (auto& o : {a, b}) o->AddComponent<HierarchyWatch>()->log = &log;
    auto child = scene.CreateObject("C", a);  // created under A
    child->AddComponent<HierarchyWatch>()->log = &log;
    child->SetParent(b);                       // moved from A to B
    auto off = b->GetComponent<HierarchyWatch>();
    off->SetEnabled(false);                    // a disabled component hears nothing
    child->SetParent(a);
    Scene::DestroyImmediate(child);            // destroyed under A
    EXPECT_EQ(log, (std::vector<std::string>{"A:children", "A:children", "B:children", "C:parent", "A:children",
                                             "C:parent", "A:children"}));
}

}  // namespace
