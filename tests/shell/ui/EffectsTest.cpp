// The UI colour effects on real sub-trees: greying and restoring, children that come and go
// under an enabled filter, the shared grey copies and their counts, flat colours and tints
// over a sub-tree, renderer tints through property blocks, rounded corners, the material
// cache, and the classes as scripts use them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/MaterialEffect.h"
#include "engine/assets/Shader.h"
#include "engine/core/Errors.h"
#include "engine/loop/Player.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "shell/res/TovikShaderUtils.h"
#include "shell/ui/AdjustTintColor.h"
#include "shell/ui/AdjustTintColorObserver.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/GrayMaterials.h"
#include "shell/ui/RenderUtil.h"
#include "shell/ui/RoundCorners.h"
#include "shell/ui/SpriteColorRecorder.h"
#include "shell/ui/UIAddColorFilter.h"
#include "shell/ui/UIGrayFilter.h"
#include "shell/ui/UIMaterialCache.h"
#include "shell/ui/UIPureColorFilter.h"
#include "tests/support/LuaEval.h"

namespace {

using namespace engine;
using Framework::GrayMaterials;
using Framework::UIMaterialCache;

// A content shader that can grey (as the app's shader bundle holds them).
std::shared_ptr<Material> Greyable(const std::string& name) {
    // The _UseGray property in this source, with its UI_GRAY toggle, is what makes a material able
    // to grey; UI/Default lacks it, and a material on that shader is left alone. The shader is
    // static, so every call builds on the same one.
    static const auto shader = std::make_shared<Shader>(
        "Tovik/UI/Lesson", std::string("Shader \"Tovik/UI/Lesson\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {}\n"
                                       "[Toggle(UI_GRAY)] _UseGray (\"Use Gray\", Float) = 0 } }"));
    // Each call gives a separate material, so a test can count the users of one material without
    // others on the same shader mixing in.
    return std::make_shared<Material>(name, shader);
}

// Holds one canvas in a scene of its own. The tests judge an effect in two ways: by what a graphic
// reports about itself and by what the canvas's draw list says it is drawn with.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(320, 180);
        Canvas::ForceUpdateCanvases();
        canvasObject = scene.CreateUIObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
    }
    void TearDown() override {
        // The scene goes first, so the effects end while the entries they are counted in still
        // exist. Then the two static caches are emptied, because the tests expect exact entry
        // counts and the next one must start from none.
        scene.Clear();
        GrayMaterials::Clear();
        UIMaterialCache::Clear();
        Screen::Reset();
    }
    Ref<SceneObject> Node(const std::string& name, const Ref<SceneObject>& parent) {
        auto o = scene.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta({20, 20});
        return o;
    }
    Ref<Image> ImageAt(const std::string& name, const Ref<SceneObject>& parent, Color color = {1, 1, 1, 1}) {
        auto img = Node(name, parent)->AddComponent<Image>();
        img->SetColor(color);
        return img;
    }
    // Finds what a graphic is really drawn with, which can differ from its own material. The
    // pointer leads into the canvas's list, so read it before changing the scene; it is null for a
    // graphic that is not drawn.
    const DrawItem* ItemOf(const Graphic* g) {
        for (const DrawItem& item : canvas->drawList().items)
            if (item.graphic == g) return &item;
        return nullptr;
    }
    // False means either drawn in another tone or not in the draw list at all, so a false result
    // alone does not prove that the graphic is visible.
    bool DrawnGrey(const Graphic* g) {
        const DrawItem* item = ItemOf(g);
        return item && item->effect.tone == MaterialEffect::Tone::Gray;
    }

    // Declared before the references below, so it is destroyed after them.
    Scene scene;
    Ref<SceneObject> canvasObject;
    Ref<Canvas> canvas;
};

// Covers the three ways a graphic can respond to greying: with no material of its own it is given
// the shared grey one, with a greyable custom material it keeps that but is drawn with a copy, and
// with any other custom material it looks as before.
TEST_F(EffectsTest, GreyingASubTreeAndRestoringIt) {
    // A lesson card: a frame, a button with a label, a picture of a custom material that can
    // grey, and a badge whose custom material cannot.
    auto card = Node("Card", canvasObject);
    // The frame sits on the same object that gets the filter, which shows that a filter covers its
    // own object and not just the children.
    auto frame = card->AddComponent<Image>();
    auto button = ImageAt("Button", card);
    auto label = Node("Label", Ref<SceneObject>(&button->gameObject()))->AddComponent<Text>();
    auto picture = ImageAt("Picture", card);
    auto lesson = Greyable("lesson.mat");
    picture->SetMaterial(lesson);
    auto badge = ImageAt("Badge", card);
    auto plainCustom = std::make_shared<Material>("badge.mat", Shader::Find("UI/Default"));
    badge->SetMaterial(plainCustom);

    // Added after the children exist, so it has to go through the whole sub-tree at once; no frame
    // is run before the checks.
    auto filter = card->AddComponent<Framework::UIGrayFilter>();
    // The badge gets the component too, although its material cannot grey. The pointers are named
    // as Graphic* because images and a text must share one list type.
    for (Graphic* g : std::initializer_list<Graphic*>{frame.Get(), button.Get(), label.Get(), picture.Get(), badge.Get()})
        EXPECT_TRUE(g->GetComponent<Framework::UIGray>()) << g->name();
    EXPECT_EQ(frame->material(), UIMaterialCache::grayMaterial()) << "the default material becomes the shared grey one";
    EXPECT_EQ(button->material(), UIMaterialCache::grayMaterial());
    EXPECT_TRUE(DrawnGrey(frame.Get()));
    EXPECT_EQ(label->material(), UIMaterialCache::grayMaterial()) << "the button's label greys with it";
    // The draw list has to be asked here, because picture->material() goes on naming the lesson
    // material while the copy is drawn.
    const DrawItem* pic = ItemOf(picture.Get());
    ASSERT_NE(pic, nullptr);
    EXPECT_NE(pic->material, lesson) << "drawn with the grey copy";
    EXPECT_TRUE(pic->material->IsKeywordEnabled("UI_GRAY"));
    EXPECT_TRUE(DrawnGrey(picture.Get()));
    EXPECT_EQ(picture->material(), lesson) << "its own material stays";
    EXPECT_EQ(ItemOf(badge.Get())->material, plainCustom) << "a material without _UseGray is not copied";
    EXPECT_FALSE(DrawnGrey(badge.Get()));
    // One entry for five graphics: frame, button and label use the cache's shared material, and
    // the badge gets no copy, which leaves only the picture.
    EXPECT_EQ(GrayMaterials::entries().size(), 1u);

    filter->SetEnabled(false);
    // assignedMaterial() tells "none set" from a default that is set by hand, so this shows that
    // the grey material was taken off rather than replaced by another.
    EXPECT_EQ(frame->assignedMaterial(), nullptr) << "back to none, the UI default";
    EXPECT_EQ(button->assignedMaterial(), nullptr);
    EXPECT_EQ(picture->material(), lesson);
    EXPECT_EQ(badge->material(), plainCustom);
    EXPECT_EQ(label->assignedMaterial(), nullptr);
    for (Graphic* g : std::initializer_list<Graphic*>{frame.Get(), button.Get(), label.Get(), picture.Get(), badge.Get()}) {
        EXPECT_FALSE(DrawnGrey(g)) << g->name();
        EXPECT_FALSE(g->GetComponent<Framework::UIGray>()->enabled()) << g->name() << ": disabled, not removed";
    }
    EXPECT_TRUE(GrayMaterials::entries().empty()) << "the grey copy went with its last user";

    // The disabled components are switched on again, and since the entries were empty the picture
    // needs a newly made copy.
    filter->SetEnabled(true);
    EXPECT_TRUE(DrawnGrey(frame.Get()));
    EXPECT_TRUE(DrawnGrey(picture.Get()));
}

TEST_F(EffectsTest, ChildrenThatComeUnderAnEnabledFilterGreyAndThoseTakenAwayDoNot) {
    auto list = Node("List", canvasObject);
    auto filter = list->AddComponent<Framework::UIGrayFilter>();
    // A row built elsewhere (with a child of its own) and then put in the list.
    auto row = scene.CreateUIObject("Row");
    auto rowImage = row->AddComponent<Image>();
    auto icon = ImageAt("Icon", row);
    // One SetParent call brings in the row and its icon together, and the effect is there without
    // a frame being run.
    row->SetParent(list);
    EXPECT_TRUE(DrawnGrey(rowImage.Get()));
    EXPECT_TRUE(DrawnGrey(icon.Get())) << "the new child's own children too";
    EXPECT_EQ(rowImage->material(), UIMaterialCache::grayMaterial());

    // Taken out of the list: it loses the effect.
    row->SetParent(canvasObject);
    EXPECT_FALSE(DrawnGrey(rowImage.Get()));
    EXPECT_FALSE(DrawnGrey(icon.Get()));
    // DrawnGrey would also be false for something not drawn, so the assigned material is checked
    // as well to show that it was really put back.
    EXPECT_EQ(rowImage->assignedMaterial(), nullptr);

    // Under a disabled filter a new child stays as it is; enabling the filter greys it.
    filter->SetEnabled(false);
    row->SetParent(list);
    EXPECT_FALSE(DrawnGrey(rowImage.Get()));
    // Enabling has to look for children again, since the row came while the filter was off and got
    // nothing then.
    filter->SetEnabled(true);
    EXPECT_TRUE(DrawnGrey(rowImage.Get()));
    EXPECT_TRUE(DrawnGrey(icon.Get()));

    // A filter a script put on a child itself stays when the child moves.
    auto own = scene.CreateUIObject("Own");
    own->AddComponent<Image>();
    // This filter exists before its object enters the list. Leaving the list must take away just
    // what the list's filter brought, so the object's own filter has to be told apart from it.
    auto ownFilter = own->AddComponent<Framework::UIGrayFilter>();
    own->SetParent(list);
    own->SetParent(canvasObject);
    EXPECT_TRUE(ownFilter->enabled());
    EXPECT_TRUE(DrawnGrey(own->GetComponent<Image>().Get()));
}

TEST_F(EffectsTest, GreyCopiesAreSharedCountedAndFreedWithTheirLastUser) {
    auto shared = Greyable("shared.mat");
    auto a = ImageAt("A", canvasObject);
    auto b = ImageAt("B", canvasObject);
    a->SetMaterial(shared);
    b->SetMaterial(shared);
    // UIGray is put on directly here, without a filter, so the counts below come from these two
    // components alone.
    auto grayA = a->gameObject().AddComponent<Framework::UIGray>();
    auto grayB = b->gameObject().AddComponent<Framework::UIGray>();
    // The draw list is built before the count is read, so both graphics have been given the
    // material they are drawn with.
    canvas->drawList();
    ASSERT_EQ(GrayMaterials::entries().size(), 1u);
    EXPECT_EQ(GrayMaterials::CountOf(shared), 2);
    // Kept by the test beyond the life of its entry, so that IsAlive() can still be asked once the
    // material has been destroyed.
    auto copy = GrayMaterials::entries()[0].customMat;
    EXPECT_EQ(ItemOf(a.Get())->material, copy);
    EXPECT_EQ(ItemOf(b.Get())->material, copy);
    // Layouts again and again hand out the same copy: the count stays.
    for (int i = 0; i < 3; ++i) {
        // A count of requests would climb from 2 to 8 in three rounds with two graphics. The count
        // is of users, so it has to stay at 2.
        Canvas::ForceUpdateCanvases();
        canvas->drawList();
    }
    EXPECT_EQ(GrayMaterials::CountOf(shared), 2);

    // Users leave in two ways: disabling takes the count from 2 to 1 at once, and destroying the
    // second object takes it to 0, which removes the entry and destroys the copy. The source
    // material outlives both.
    grayA->SetEnabled(false);
    EXPECT_EQ(GrayMaterials::CountOf(shared), 1);
    EXPECT_TRUE(copy->IsAlive());
    EXPECT_EQ(ItemOf(a.Get())->material, shared);
    Scene::DestroyImmediate(Ref<SceneObject>(&b->gameObject()));
    EXPECT_TRUE(GrayMaterials::entries().empty());
    EXPECT_FALSE(copy->IsAlive()) << "destroyed with its last user";
    EXPECT_TRUE(shared->IsAlive());

    // Back on: a new copy; Clear destroys it.
    grayA->SetEnabled(true);
    canvas->drawList();
    EXPECT_EQ(GrayMaterials::CountOf(shared), 1);
    auto again = GrayMaterials::entries()[0].customMat;
    // Clear does not wait for the count to reach 0: grayA is still enabled and using this copy
    // when it is destroyed.
    GrayMaterials::Clear();
    EXPECT_FALSE(again->IsAlive());
    // A null material is passed through as null and makes no entry.
    EXPECT_EQ(GrayMaterials::Add(nullptr), nullptr);
    GrayMaterials::Remove(shared);  // not a copy: nothing happens
    EXPECT_TRUE(shared->IsAlive());
}

// The tint multiplies red, green and blue, so 0.3 under a tint of 0.5 becomes 0.15, while alpha is
// left as it was.
TEST_F(EffectsTest, AddColorHalvesRgbKeepsAlphaAndDisablingRestoresEveryColourExactly) {
    auto panel = Node("Panel", canvasObject);
    // Values such as 0.123 have no exact binary form, so dividing the tint out again could miss
    // them by a bit. The exact comparisons below hold when the original colours are recorded and
    // put back.
    const std::vector<Color> colours{{0.3f, 0.7f, 0.9f, 1.0f}, {1.0f, 0.25f, 0.6f, 0.4f}, {0.123f, 0.456f, 0.789f, 0.5f}};
    std::vector<Ref<Image>> images{ImageAt("A", panel, colours[0])};
    // B is a child of A rather than of the panel, so the tint must reach deeper than one level.
    images.push_back(ImageAt("B", Ref<SceneObject>(&images[0]->gameObject()), colours[1]));
    images.push_back(ImageAt("C", panel, colours[2]));
    auto filter = panel->AddComponent<Framework::UIAddColorFilter>();
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i]->color(), colours[i]) << "white changes nothing";
    filter->SetAddColor({0.5f, 0.5f, 0.5f, 1.0f});
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Color c = images[i]->color();
        // Products are compared with a few units of rounding allowed; alpha is compared exactly
        // because it must not be touched.
        EXPECT_FLOAT_EQ(c.r, colours[i].r * 0.5f);
        EXPECT_FLOAT_EQ(c.g, colours[i].g * 0.5f);
        EXPECT_FLOAT_EQ(c.b, colours[i].b * 0.5f);
        EXPECT_EQ(c.a, colours[i].a);
    }
    // Each tint works from the recorded colour, not from the current one: 0.3 went to 0.15 and
    // white brings back 0.3. Multiplying the current colour would leave it at 0.15.
    filter->SetAddColor({1, 1, 1, 1});
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i]->color(), colours[i]);
    filter->SetAddColor({0.2f, 0.4f, 0.6f, 0.5f});
    // Other code changes a colour while the tint is on; switching off restores the recorded one.
    images[2]->SetColor({0, 0, 0, 1});
    filter->SetEnabled(false);
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i]->color(), colours[i]) << i;
    filter->SetEnabled(true);
    // No tint is set after enabling, yet 0.3 becomes 0.06, so the 0.2 from before was remembered.
    EXPECT_FLOAT_EQ(images[0]->color().r, colours[0].r * 0.2f) << "each effect kept its tint";
}

// A flat colour replaces the whole colour including alpha: B goes from alpha 0.5 to 1 and gets its
// 0.5 back when the filter is switched off.
TEST_F(EffectsTest, PureColourPaintsASubTreeAndOnlySetPureColorRecoloursPaintedOnes) {
    auto panel = Node("Panel", canvasObject);
    auto a = ImageAt("A", panel, {0.2f, 0.4f, 0.6f, 1.0f});
    auto b = ImageAt("B", Ref<SceneObject>(&a->gameObject()), {0.9f, 0.1f, 0.1f, 0.5f});
    auto filter = panel->AddComponent<Framework::UIPureColorFilter>();
    const Color red{1, 0, 0, 1}, black{0, 0, 0, 1};
    filter->SetPureColor(red);
    EXPECT_EQ(a->color(), red);
    EXPECT_EQ(b->color(), red);
    EXPECT_EQ(a->material(), UIMaterialCache::pureColorMaterial());
    // The colour alone would still be multiplied with a picture's texture; the flat tone is what
    // the draw list must carry as well.
    EXPECT_EQ(ItemOf(a.Get())->effect.tone, MaterialEffect::Tone::Flat);
    // A filter enabled again keeps the colour its effects have; SetPureColor changes it.
    filter->SetEnabled(false);
    EXPECT_EQ(a->color(), (Color{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(b->color(), (Color{0.9f, 0.1f, 0.1f, 0.5f}));
    EXPECT_EQ(a->assignedMaterial(), nullptr);
    filter->SetEnabled(true);
    EXPECT_EQ(a->color(), red);
    auto second = panel->AddComponent<Framework::UIPureColorFilter>();  // a second filter: white
    (void)second;
    // The second filter covers the same two images with white. Had enabling it repainted them, red
    // would be lost here.
    EXPECT_EQ(a->color(), red) << "an enabled UIPureColor keeps its colour when a filter is enabled";
    // The first filter still reaches both images after the second one was added, so an explicit
    // colour wins whichever filter sets it.
    filter->SetPureColor(black);
    EXPECT_EQ(a->color(), black);
    EXPECT_EQ(b->color(), black);
}

TEST_F(EffectsTest, RendererTintsFollowTheSubTreeAndComeBackOff) {
    auto world = scene.CreateObject("World");
    // Makes plain scene objects without a rectangle or canvas, since renderer tints are read from
    // the renderer and not from a draw list.
    auto sprite = [&](const std::string& name, const Ref<SceneObject>& parent) {
        auto o = scene.CreateObject(name, parent);
        return o->AddComponent<SpriteRenderer>();
    };
    auto owl = sprite("Owl", world);
    auto wing = sprite("Wing", Ref<SceneObject>(&owl->gameObject()));
    // A sprite whose own material is tinted.
    auto tinted = std::make_shared<Material>("tinted", Shader::Find("Sprites/Default"));
    tinted->SetColor("_Color", {0.8f, 0.9f, 1.0f, 1.0f});
    wing->SetSharedMaterial(tinted);
    const Color half{0.5f, 0.5f, 0.5f, 1.0f};

    // Switching off comes before any tint was set, to show that it does not create an observer
    // just to disable it.
    Framework::RenderUtil::UnadjustRendererColor(*world);
    EXPECT_FALSE(world->GetComponent<Framework::AdjustTintColorObserver>()) << "nothing to switch off, nothing added";
    Framework::RenderUtil::AdjustRendererColor(world->transform(), 0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(owl->tintColor(), half);
    // The tint is set as given, not combined with the material's own colour: 0.8 times 0.5 would
    // read 0.4 here instead of 0.5.
    EXPECT_EQ(wing->tintColor(), half);
    EXPECT_EQ(tinted->GetColor("_Color"), (Color{0.8f, 0.9f, 1.0f, 1.0f})) << "no material is changed";

    auto tail = scene.CreateObject("Tail");
    auto tailSprite = tail->AddComponent<SpriteRenderer>();
    tail->SetParent(Ref<SceneObject>(&owl->gameObject()));
    EXPECT_EQ(tailSprite->tintColor(), half) << "a child that comes gets the tint";
    // An empty reference as parent moves the object to the top level of the scene. Its material
    // has no colour of its own, so it goes back to white.
    tail->SetParent(Ref<SceneObject>());
    EXPECT_EQ(tailSprite->tintColor(), (Color{1, 1, 1, 1})) << "and loses it when taken away";

    Framework::RenderUtil::UnadjustRendererColor(*world);
    EXPECT_EQ(owl->tintColor(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(wing->tintColor(), (Color{0.8f, 0.9f, 1.0f, 1.0f})) << "its material's recorded _Color";
    // This call takes the object where the earlier one took its transform. It must switch the
    // disabled effects on again and also replace the 0.5 tint they held.
    Framework::RenderUtil::AdjustRendererColor(*world, 0.2f, 0.2f, 0.2f, 1.0f);
    EXPECT_EQ(owl->tintColor(), (Color{0.2f, 0.2f, 0.2f, 1.0f})) << "tinted again after being switched off";
    EXPECT_EQ(wing->tintColor(), (Color{0.2f, 0.2f, 0.2f, 1.0f}));
}

// The material is made when the component starts, so the values to use must be set before the
// first frame.
TEST_F(EffectsTest, RoundCornersOwnsACopyWithItsValuesSetOnceAtStart) {
    auto texture = std::make_shared<Texture2D>(64, 32, "card");
    auto a = ImageAt("A", canvasObject);
    auto b = ImageAt("B", canvasObject);
    // Both images share one texture, so nothing but the component itself can account for their
    // materials being different.
    for (auto& img : {a, b}) img->SetSprite(Sprite::FromTexture(texture));
    auto ra = a->gameObject().AddComponent<RoundCorners>();
    // Set before the first frame and therefore used; the other image keeps the default of 10.
    b->gameObject().AddComponent<RoundCorners>()->radius = 4.0f;
    Player player(scene);
    player.RunFrame();
    ASSERT_NE(a->assignedMaterial(), nullptr);
    EXPECT_NE(a->assignedMaterial(), b->assignedMaterial()) << "each its own copy";
    EXPECT_EQ(a->material()->GetFloat("_Radius"), 10.0f);
    // The texture is 64 by 32 pixels, and at 100 pixels to a unit that gives 0.64 by 0.32.
    EXPECT_EQ(a->material()->GetVector("_ClipSize"), (Color{0.64f, 0.32f, 0, 0})) << "the sprite's size in its units";
    EXPECT_EQ(a->material()->GetVector("_ClipRadius"), (Color{10, 10, 0, 0}));
    EXPECT_EQ(b->material()->GetFloat("_Radius"), 4.0f);
    EXPECT_TRUE(ItemOf(a.Get())->effect.rounded());
    ra->radius = 2.0f;
    player.RunFrame();
    EXPECT_EQ(a->material()->GetFloat("_Radius"), 10.0f) << "set once, when the component starts";
}

TEST_F(EffectsTest, TheMaterialCacheMakesEachMaterialOnceAndAgainAfterClear) {
    auto gray = UIMaterialCache::grayMaterial();
    EXPECT_EQ(UIMaterialCache::grayMaterial(), gray);
    EXPECT_EQ(gray->shaderName(), "Tovik/UI/Default Gray");
    using T = UIMaterialCache::UIMaterialType;
    EXPECT_EQ(UIMaterialCache::GetMaterial(T::GRAY), gray);
    EXPECT_EQ(UIMaterialCache::GetMaterial(T::ETC1GRAY)->shaderName(), "Tovik/UI/DefaultETC1Gray");
    EXPECT_EQ(UIMaterialCache::GetMaterial(T::PREMULTIPLIED)->shaderName(), "Tovik/UI/Premultiplied");
    EXPECT_EQ(UIMaterialCache::GetMaterial(T::ADDITIVE)->shaderName(), "Tovik/UI/Additive");
    EXPECT_EQ(UIMaterialCache::GetMaterial(T::OPAQUE), UIMaterialCache::opaqueMaterial());
    // A value outside the named kinds does not fail but falls back to the opaque material.
    EXPECT_EQ(UIMaterialCache::GetMaterial(static_cast<T>(17)), UIMaterialCache::opaqueMaterial());
    EXPECT_EQ(UIMaterialCache::opaqueMaterial()->shaderName(), "Tovik/UI/DefaultETC1Gray");
    // The opaque and the ETC1 grey material have the same shader but stay two objects, so changing
    // one leaves the other alone.
    EXPECT_NE(UIMaterialCache::opaqueMaterial(), UIMaterialCache::etc1GrayMaterial());
    EXPECT_EQ(UIMaterialCache::pureColorMaterial()->shaderName(), "Tovik/UI/PureColor");
    EXPECT_EQ(UIMaterialCache::etc1PureColorMaterial()->shaderName(), "Tovik/UI/PureColorETC");
    UIMaterialCache::Clear();
    EXPECT_FALSE(gray->IsAlive());
    // The old material is still held by this test, so its address cannot be used again and a
    // different pointer really means a new material.
    EXPECT_NE(UIMaterialCache::grayMaterial(), gray);
    UIMaterialCache::grayMaterial()->Destroy();  // destroyed elsewhere: made again
    EXPECT_TRUE(UIMaterialCache::grayMaterial()->IsAlive());
    // The effect shaders are the engine's: found before any shader bundle is set.
    EXPECT_EQ(Framework::TovikShaderUtils::resourceShader(), nullptr);
}

TEST_F(EffectsTest, ScriptsDriveTheEffectsThroughTheirBindings) {
    script::LuaState lua;
    // The bindings go in before any object is pushed, since the script below uses engine classes,
    // UI components and the Framework table together.
    BindScene(lua);
    ui::BindUI(lua);
    Framework::BindUI(lua);
    auto card = Node("Card", canvasObject);
    auto a = ImageAt("A", card, {0.8f, 0.6f, 0.4f, 1.0f});
    auto world = scene.CreateObject("World");
    auto s = scene.CreateObject("Owl", world)->AddComponent<SpriteRenderer>();
    script::Push(lua.L(), card);
    lua_setglobal(lua.L(), "card");
    // The world is handed over as a transform and the card as an object, so the script uses both
    // forms: world for tinting and world.gameObject for switching off.
    script::Push(lua.L(), Ref<Transform>(&world->transform()));
    lua_setglobal(lua.L(), "world");
    lua.DoString(R"(
      local add = card:AddComponent("UIAddColorFilter")
      add:SetAddColor(Engine.Color(0.5, 0.5, 0.5, 1))
      halved = card.transform:Find("A").gameObject:GetComponent("Image").color.r
      add.enabled = false
      restored = card.transform:Find("A").gameObject:GetComponent("Image").color.r
      local gray = card:AddComponent("UIGrayFilter")
      grayOn = gray.enabled
      Framework.RenderUtil.AdjustRendererColor(world, 0.25, 0.5, 1, 1)
      Framework.RenderUtil.UnadjustRendererColor(world.gameObject)
      local rec = card:AddComponent("SpriteColorRecorder")
      rec.color = Engine.Color(0.1, 0.2, 0.3, 0.4)
      recorded = rec.color.b
    )", "=lesson");
    // Colours are floats and Lua numbers are doubles: 0.8 times 0.5 is the float
    // 0.4000000059604645, which Lua prints with 14 digits as 0.40000000596046.
    EXPECT_EQ(testsupport::LuaEval(lua, "halved"), "0.40000000596046");
    EXPECT_EQ(testsupport::LuaEval(lua, "restored"), "0.80000001192093");
    EXPECT_EQ(testsupport::LuaEval(lua, "grayOn"), "true");
    EXPECT_TRUE(DrawnGrey(a.Get()));
    EXPECT_EQ(s->tintColor(), (Color{1, 1, 1, 1}));
    // The script's switch-off leaves the observer in place but disabled, ready for the next tint.
    EXPECT_FALSE(world->GetComponent<Framework::AdjustTintColorObserver>()->enabled());
    EXPECT_EQ(testsupport::LuaEval(lua, "recorded"), "0.30000001192093");
    EXPECT_EQ(card->GetComponent<Tovik::SpriteColorRecorder>()->color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
}

}  // namespace
