// The colour effects and masks as they look on screen, drawn off-screen by the software
// renderer and checked against expected images (tests/shell/ui/golden, QB_UPDATE_GOLDEN=1
// rewrites them): a greyed button next to its normal twin, a sprite painted in one flat
// colour, a scroll list clipped by its viewport, and a card with rounded corners.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/loop/Player.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "shell/ui/GrayMaterials.h"
#include "shell/ui/RoundCorners.h"
#include "shell/ui/UIGrayFilter.h"
#include "shell/ui/UIMaterialCache.h"
#include "shell/ui/UIPureColorFilter.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace engine;

std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/shell/ui/golden/" + name + ".png"; }

// Calls fill once per pixel, row by row, and stores the result unchanged, so fill must return a
// value packed as Rgba packs it. The art below treats row 0 as the top.
template <class F>
std::shared_ptr<Texture2D> MakeTexture(int w, int h, F fill) {
    auto t = std::make_shared<Texture2D>(w, h, "art");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, fill(x, y));
    return t;
}

// Packs red into the highest byte and alpha into the lowest, so (250, 200, 30) gives 0xFAC81EFF.
// The casts come before the shifts because 250 << 24 does not fit a signed int. Channels are not
// clamped: a value outside 0 to 255 would spill into its neighbours.
std::uint32_t Rgba(int r, int g, int b, int a = 255) {
    return (static_cast<std::uint32_t>(r) << 24) | (static_cast<std::uint32_t>(g) << 16) | (static_cast<std::uint32_t>(b) << 8) |
           static_cast<std::uint32_t>(a);
}

// A rounded button face: orange at the top to red at the bottom, a light rim, transparent
// corners.
std::shared_ptr<Texture2D> ButtonArt() {
    return MakeTexture(64, 32, [](int x, int y) {
        // Clamps the pixel centre to an inner box 8 in from each edge. The distance to that
        // nearest point is zero inside the box and grows outwards, which rounds the corners with
        // radius 8. Pixel (0, 0) is about 10.6 away and stays transparent; pixel (0, 16) is 7.5
        // away and falls in the rim; pixel (1, 16) is exactly 6.5 away and is already face.
        const float cx = std::clamp(static_cast<float>(x) + 0.5f, 8.0f, 56.0f), cy = std::clamp(static_cast<float>(y) + 0.5f, 8.0f, 24.0f);
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
        // The suffix matters: every return in the lambda must have the same type, and a plain 0
        // would be an int.
        if (d > 8.0f) return 0u;
        if (d > 6.5f) return Rgba(255, 230, 180);
        // Green runs from 157 on row 1 to 70 on row 30, the first and last rows of the face, so it
        // stays within a byte.
        return Rgba(250, 160 - y * 3, 40);
    });
}

// A list row: a white rounded face with a grey rim, tinted by the row's colour.
std::shared_ptr<Texture2D> RowArt() {
    return MakeTexture(64, 32, [](int x, int y) {
        const float cx = std::clamp(static_cast<float>(x) + 0.5f, 8.0f, 56.0f), cy = std::clamp(static_cast<float>(y) + 0.5f, 8.0f, 24.0f);
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
        if (d > 8.0f) return 0u;
        // The lower threshold makes this rim two pixels wide on the straight sides, at distances
        // 7.5 and 6.5.
        return d > 6.0f ? Rgba(150, 150, 150) : Rgba(255, 255, 255);
    });
}

// A bird: a blue body, a yellow beak, a white eye, on a transparent ground.
std::shared_ptr<Texture2D> BirdArt() {
    return MakeTexture(48, 48, [](int x, int y) {
        const float fx = static_cast<float>(x) - 22.0f, fy = static_cast<float>(y) - 26.0f;
        // An ellipse centred on (22, 26), about 18.4 wide and 14.1 high from centre to edge. The
        // eye is tested inside it, so it can never show outside the body.
        if (fx * fx / 340.0f + fy * fy / 200.0f <= 1.0f) {
            const float ex = static_cast<float>(x) - 30.0f, ey = static_cast<float>(y) - 20.0f;
            if (ex * ex + ey * ey < 10.0f) return Rgba(255, 255, 255);
            return Rgba(40, 110, 220);
        }
        // The beak narrows by one row every two columns through integer division: rows 22 to 27 at
        // x = 40, rows 22 to 24 at x = 46. Where it overlaps the body, the body wins because it is
        // tested first.
        if (x >= 40 && x < 47 && y >= 22 && y < 28 - (x - 40) / 2) return Rgba(250, 200, 30);
        return 0u;
    });
}

// Each test builds its objects under the shared canvas, then compares the result of Draw with its
// golden image. Changing the size or backdrop set up here changes all four images.
class EffectImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(160, 90);
        target = std::make_unique<OffscreenTarget>(160, 90);
        drawer = std::make_unique<FrameRenderer>(target->renderer());
        Canvas::ForceUpdateCanvases();
        canvas = scene.CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        auto back = Rect("Back", canvas, {160, 90})->AddComponent<Image>();
        back->SetColor({0.55f, 0.8f, 0.95f, 1.0f});
    }
    void TearDown() override {
        // The drawer was built on the target's renderer, so it goes first. The material caches and
        // the screen size are reached through static calls and would otherwise carry over into the
        // next test.
        drawer.reset();
        target.reset();
        scene.Clear();
        Framework::GrayMaterials::Clear();
        Framework::UIMaterialCache::Clear();
        Screen::Reset();
    }
    // Inside the fixture this name hides the engine's own Rect type, which therefore has to be
    // written as engine::Rect.
    Ref<SceneObject> Rect(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 pos = {}) {
        auto o = scene.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(pos);
        return o;
    }
    // A null texture leaves the image without a sprite, which the tests use for plain coloured
    // parts.
    Ref<Image> Picture(const std::string& name, const Ref<SceneObject>& parent, const std::shared_ptr<Texture2D>& tex,
                       Vector2 size, Vector2 pos = {}) {
        auto img = Rect(name, parent, size, pos)->AddComponent<Image>();
        if (tex) img->SetSprite(Sprite::FromTexture(tex));
        return img;
    }
    // Renders one frame without running the scene's components. A test that depends on a component
    // having started must run a Player first.
    qbtest::RgbaImage Draw() {
        drawer->DrawFrame();
        return {target->width(), target->height(), target->Pixels()};
    }

    Scene scene;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FrameRenderer> drawer;
    Ref<SceneObject> canvas;
};

TEST_F(EffectImagesTest, AGreyedButtonBesideItsNormalTwin) {
    auto art = ButtonArt();
    // Centres 80 apart and faces 64 wide leave a gap of 16 between the twins.
    for (float x : {-40.0f, 40.0f}) {
        auto button = Picture("Button", canvas, art, {64, 32}, {x, 0});
        auto star = Picture("Star", Ref<SceneObject>(&button->gameObject()), nullptr, {10, 10}, {-18, 0});
        star->SetColor({1.0f, 0.95f, 0.2f, 1.0f});
        auto bar = Picture("Label", Ref<SceneObject>(&button->gameObject()), nullptr, {26, 6}, {6, 0});
        bar->SetColor({0.1f, 0.5f, 0.15f, 1.0f});
        // Goes on the button object alone, once its star and label exist, so the image also
        // records how the filter treats children.
        if (x > 0) button->gameObject().AddComponent<Framework::UIGrayFilter>();
    }
    auto img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("greyed_button")));
}

TEST_F(EffectImagesTest, ASpritePaintedInOneFlatColour) {
    auto art = BirdArt();
    Picture("Bird", canvas, art, {48, 48}, {-40, 0});
    auto silhouette = Picture("Silhouette", canvas, art, {48, 48}, {40, 0});
    auto filter = silhouette->gameObject().AddComponent<Framework::UIPureColorFilter>();
    filter->SetPureColor({0.15f, 0.15f, 0.3f, 0.85f});
    auto img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("flat_colour_sprite")));
}

TEST_F(EffectImagesTest, AScrollListClippedByItsViewport) {
    auto frame = Picture("Frame", canvas, nullptr, {100, 64});
    frame->SetColor({0.2f, 0.25f, 0.35f, 1.0f});
    auto viewport = Rect("Viewport", Ref<SceneObject>(&frame->gameObject()), {92, 56});
    // The mask sits on the viewport, not the frame, so the frame's border is not clipped.
    viewport->AddComponent<RectMask2D>();
    // The content scrolled so that the first row is half above the viewport.
    auto content = Rect("Content", viewport, {92, 0}, {0, 14});
    auto art = RowArt();
    const Color rows[] = {{1.0f, 0.6f, 0.6f, 1.0f}, {0.6f, 1.0f, 0.6f, 1.0f}, {0.6f, 0.7f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.6f, 1.0f}};
    // The count must match the number of colours in rows. Rows sit at 20, 0, -20 and -40 within
    // the content; being 18 high, they leave gaps of 2.
    for (int i = 0; i < 4; ++i) {
        auto row = Picture("Row", content, art, {84, 18}, {0, 20.0f - 20.0f * static_cast<float>(i)});
        row->SetColor(rows[i]);
        auto dot = Picture("Dot", Ref<SceneObject>(&row->gameObject()), nullptr, {6, 6}, {-34, 0});
        dot->SetColor({0.1f, 0.1f, 0.1f, 1.0f});
    }
    auto img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("clipped_scroll_list")));
}

TEST_F(EffectImagesTest, ACardWithRoundedCorners) {
    // Each channel stays within a byte (red 145 to 240, green 120 to 183, blue 90 to 137). The art
    // is opaque right into its corners, so any rounding in the image comes from the component.
    auto art = MakeTexture(96, 64, [](int x, int y) { return Rgba(240 - x, 120 + y, 90 + x / 2); });
    auto sprite = Sprite::Create(art, engine::Rect{0, 0, 96, 64}, {0.5f, 0.5f}, 1.0f);
    auto card = Rect("Card", canvas, {96, 64})->AddComponent<Image>();
    card->SetSprite(sprite);
    card->gameObject().AddComponent<RoundCorners>()->radius = 16.0f;
    Player player(scene);
    player.RunFrame();  // RoundCorners sets its material when it starts
    auto img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("rounded_corners")));
}

}  // namespace
