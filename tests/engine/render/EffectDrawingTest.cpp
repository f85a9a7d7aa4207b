// Material effects and mask clipping as the software renderer draws them off-screen: grey by
// luminance, flat colour, additive and premultiplied blending, rounded corners, clip
// rectangles on every drawing path, and sprites tinted through a property block.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/EffectTextures.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace engine;
using Rgba = std::array<int, 4>;

template <class F>
std::shared_ptr<Texture2D> MakeTexture(int w, int h, F fill) {
    auto t = std::make_shared<Texture2D>(w, h, "test");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, fill(x, y));
    return t;
}

// Builds a new Material on each call around the shader found by name. Two pictures given the same
// effect therefore hold different material objects, and the test of shared effect textures relies
// on that.
std::shared_ptr<Material> Effect(const char* shader) { return std::make_shared<Material>(shader, Shader::Find(shader)); }

void ExpectNear(const Rgba& got, const Rgba& want, int tolerance, const std::string& where) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance)
            << where << " channel " << c << ": (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ")";
}

class EffectDrawingTest : public ::testing::Test {
protected:
    // The screen takes the target's size, so a layout unit is one pixel and the centre is (100,
    // 50). The drawer is built on the target's renderer, so the target has to exist first.
    void SetUp() override {
        Screen::SetResolution(200, 100);
        target = std::make_unique<OffscreenTarget>(200, 100);
        drawer = std::make_unique<FrameRenderer>(target->renderer());
        Canvas::ForceUpdateCanvases();
        canvas = scene.CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        back = Rect("Back", canvas, {200, 100})->AddComponent<Image>();
        back->SetColor({0.0f, 0.0f, 1.0f, 1.0f});
    }
    // The drawer goes first because it works on the renderer that belongs to the target. The
    // screen's global size is put back last, for the tests that follow.
    void TearDown() override {
        drawer.reset();
        target.reset();
        scene.Clear();
        Screen::Reset();
    }
    // pos runs from the parent's centre to the new rectangle's centre, with y up. On the 200 x 100
    // canvas a 40 x 40 rectangle at {-60, 0} covers x 20..60 and y 30..70, hence the samples at
    // (40, 50).
    Ref<SceneObject> Rect(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 pos = {}) {
        auto o = scene.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(pos);
        return o;
    }
    // A 40 x 40 image at pos (from the screen's centre) with texture (or a plain colour).
    Ref<Image> Picture(const std::shared_ptr<Texture2D>& texture, Vector2 pos, Color color = {1, 1, 1, 1}) {
        auto img = Rect("Picture", canvas, {40, 40}, pos)->AddComponent<Image>();
        if (texture) img->SetSprite(Sprite::FromTexture(texture));
        img->SetColor(color);
        return img;
    }
    qbtest::RgbaImage Draw() {
        drawer->DrawFrame();
        return {target->width(), target->height(), target->Pixels()};
    }
    // Image rows run down from the top while the layout counts up from the bottom: at height 100,
    // y 50 reads row 49.
    static Rgba Px(const qbtest::RgbaImage& img, int x, int yFromBottom) { return img.At(x, img.height - 1 - yFromBottom); }

    Scene scene;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FrameRenderer> drawer;
    Ref<SceneObject> canvas;
    Ref<Image> back;
};

// Grey is 0.299 R + 0.587 G + 0.114 B, so full red gives 0.299 x 255 = 76 in the three colour
// channels. The last picture mixes grey with blending: its grey 128 at alpha 0.5 leaves 64 in red
// and green, and 64 + 127 = 191 in blue.
TEST_F(EffectDrawingTest, GreyIsTheLuminanceOfTheTintedPictureAndAlphaStays) {
    auto red = MakeTexture(8, 8, [](int, int) { return 0xFF0000FFu; });
    auto green = MakeTexture(8, 8, [](int, int) { return 0x00FF00FFu; });
    Picture(red, {-60, 0})->SetMaterial(Effect("Tovik/UI/Default Gray"));
    Picture(green, {0, 0})->SetMaterial(Effect("Tovik/UI/DefaultETC1Gray"));
    // A plain colour, and a white picture under a grey tint at half alpha over the blue.
    Picture(nullptr, {60, 20}, {1, 0, 0, 1})->SetMaterial(Effect("Tovik/UI/Default Gray"));
    auto white = MakeTexture(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    Picture(white, {60, -30}, {0.5f, 0.5f, 0.5f, 0.5f})->SetMaterial(Effect("Tovik/UI/Default Gray"));

    auto img = Draw();
    ExpectNear(Px(img, 40, 50), {76, 76, 76, 255}, 2, "red: 0.299");
    ExpectNear(Px(img, 100, 50), {150, 150, 150, 255}, 2, "green: 0.587");
    ExpectNear(Px(img, 160, 75), {76, 76, 76, 255}, 2, "a plain red rectangle");
    ExpectNear(Px(img, 160, 25), {64, 64, 191, 255}, 3, "grey 0.5 at half alpha over blue");
    EXPECT_EQ(drawer->stats().effectItems, 4u);
}

TEST_F(EffectDrawingTest, FlatColourKeepsOnlyThePicturesShape) {
    // A disc of many colours on a transparent ground.
    auto disc = MakeTexture(20, 20, [](int x, int y) {
        // The disc has radius 8 around texel (10, 10), since 64 is 8 squared. The 20 texels are
        // stretched over x 80..120, so pixel 92 falls in texel 6, the orange half, and pixel 108
        // in texel 14, the green half.
        const int dx = x - 10, dy = y - 10;
        if (dx * dx + dy * dy > 64) return 0x00000000u;
        return x < 10 ? 0xFF8000FFu : 0x20C040FFu;
    });
    Picture(disc, {0, 0}, {0.0f, 0.5f, 1.0f, 1.0f})->SetMaterial(Effect("Tovik/UI/PureColor"));
    auto img = Draw();
    ExpectNear(Px(img, 92, 50), {0, 128, 255, 255}, 2, "left half of the disc");
    ExpectNear(Px(img, 108, 50), {0, 128, 255, 255}, 2, "right half of the disc");
    ExpectNear(Px(img, 82, 32), {0, 0, 255, 255}, 2, "outside the disc: the background");
}

TEST_F(EffectDrawingTest, AdditiveAddsAndPremultipliedBlendsAsItsPixelsSay) {
    // Dark red, 0.4 x 255 = 102, shows whether the ground survives: additive drawing leaves the
    // 102 as it is, where ordinary blending at half alpha would cut it to 51.
    back->SetColor({0.4f, 0.0f, 0.0f, 1.0f});
    auto green = MakeTexture(8, 8, [](int, int) { return 0x00FF00FFu; });
    Picture(green, {-60, 0}, {1, 1, 1, 0.5f})->SetMaterial(Effect("Tovik/UI/Additive"));
    Picture(nullptr, {0, 0}, {0.0f, 0.0f, 0.4f, 1.0f})->SetMaterial(Effect("Tovik/UI/Additive"));
    // Red at half alpha, stored premultiplied: (128, 0, 0, 128).
    auto pre = MakeTexture(8, 8, [](int, int) { return 0x80000080u; });
    // The stored colour is already multiplied by alpha, so it is added whole: 128 + 102 x (1 - 128
    // / 255) = 179. Multiplying it by alpha once more would give about 115.
    Picture(pre, {60, 0})->SetMaterial(Effect("Tovik/UI/Premultiplied"));
    auto img = Draw();
    ExpectNear(Px(img, 40, 50), {102, 128, 0, 255}, 2, "green at half alpha added to dark red");
    ExpectNear(Px(img, 100, 50), {102, 0, 102, 255}, 2, "a plain additive rectangle");
    ExpectNear(Px(img, 160, 50), {179, 0, 0, 255}, 2, "premultiplied red over dark red: 128 + 102 x 0.5");
}

// The picture covers x 80..120 and y 30..70, so the lower left arc is centred at (92, 42) with
// radius 12. Pixel (81, 31) lies about 15 away and is cut; pixel (86, 36) lies about 8 away and
// stays.
TEST_F(EffectDrawingTest, RoundedCornersClearTheCornersOnly) {
    auto white = MakeTexture(40, 40, [](int, int) { return 0xFFFFFFFFu; });
    auto img = Picture(white, {0, 0});
    auto m = std::make_shared<Material>("round", *img->material());
    m->SetVector("_ClipSize", 40, 40, 0, 0);
    m->SetVector("_ClipRadius", 12, 12, 0, 0);
    img->SetMaterial(m);
    auto out = Draw();
    ExpectNear(Px(out, 81, 31), {0, 0, 255, 255}, 2, "the corner is cut");
    ExpectNear(Px(out, 100, 31), {255, 255, 255, 255}, 2, "the bottom edge's middle stays");
    ExpectNear(Px(out, 81, 50), {255, 255, 255, 255}, 2, "the left edge's middle stays");
    ExpectNear(Px(out, 86, 36), {255, 255, 255, 255}, 2, "inside the arc");
}

TEST_F(EffectDrawingTest, EffectTexturesAreMadeOnceAndAgainWhenTheirPictureChanges) {
    auto tex = MakeTexture(8, 8, [](int, int) { return 0xFF0000FFu; });
    Picture(tex, {-60, 0})->SetMaterial(Effect("Tovik/UI/Default Gray"));
    Picture(tex, {0, 0})->SetMaterial(Effect("Tovik/UI/Default Gray"));
    // It shares the texture with the two grey pictures, so it would turn grey too if the effect
    // were worked into the texture itself instead of a copy.
    Picture(tex, {60, 0});  // the same picture plain
    Draw();
    Draw();
    // Two materials and two frames share one grey copy. effectItems is still 2 after the second
    // frame, so it counts the items of a single frame.
    EXPECT_EQ(drawer->stats().effectTextures, 1u);
    EXPECT_EQ(drawer->stats().effectItems, 2u);
    // The pixels change in place and the texture object stays the same, so a cache that went by
    // the pointer alone would go on showing the greyed red, 76 instead of 29.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) tex->SetPixel(x, y, 0x0000FFFFu);
    auto img = Draw();
    ExpectNear(Px(img, 40, 50), {29, 29, 29, 255}, 2, "blue greyed after the change: 0.114");
    ExpectNear(Px(img, 160, 50), {0, 0, 255, 255}, 1, "the plain copy shows the new pixels");
}

TEST_F(EffectDrawingTest, ClippedItemsDrawOnlyInsideTheirMaskOnEveryPath) {
    auto viewport = Rect("Viewport", canvas, {100, 40});  // x 50..150, y 30..70
    // The three children are 180 long and span x 10..190, so they stick out 40 on both sides of
    // the mask. Samples at x 40 and 160 must show the blue ground, those at 60 and 140 the child.
    viewport->AddComponent<RectMask2D>();
    // A plain rectangle, a stretched texture (a copy), and a rotated one (geometry).
    auto red = viewport->scene().CreateUIObject("Red", viewport);
    red->rectTransform()->SetSizeDelta({180, 10});
    red->rectTransform()->SetAnchoredPosition({0, 15});
    red->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    auto tex = MakeTexture(4, 4, [](int, int) { return 0x00FF00FFu; });
    auto stretched = Rect("Stretched", viewport, {180, 10});
    stretched->AddComponent<Image>()->SetSprite(Sprite::FromTexture(tex));
    auto turned = Rect("Turned", viewport, {10, 180}, {0, -15});
    turned->transform().SetLocalRotation(90.0f);
    auto t = turned->AddComponent<Image>();
    t->SetSprite(Sprite::FromTexture(MakeTexture(4, 4, [](int, int) { return 0xFFFFFFFFu; })));
    t->SetColor({1, 1, 0, 1});

    auto img = Draw();
    ExpectNear(Px(img, 60, 65), {255, 0, 0, 255}, 1, "plain, inside");
    ExpectNear(Px(img, 40, 65), {0, 0, 255, 255}, 1, "plain, outside");
    ExpectNear(Px(img, 140, 50), {0, 255, 0, 255}, 1, "copied, inside");
    ExpectNear(Px(img, 160, 50), {0, 0, 255, 255}, 1, "copied, outside");
    ExpectNear(Px(img, 100 - 60, 35), {0, 0, 255, 255}, 1, "geometry, outside");
    ExpectNear(Px(img, 100 - 40, 35), {255, 255, 0, 255}, 1, "geometry, inside");
    // Nothing is left clipped after the masked items.
    Picture(nullptr, {-90, -45}, {1, 1, 1, 1});
    // The new picture is centred at (10, 5) and covers pixel (2, 2), far from the mask's x
    // 50..150. A clip rectangle left set on the renderer would hide it.
    img = Draw();
    ExpectNear(Px(img, 2, 2), {255, 255, 255, 255}, 1, "a later item outside every mask");
}

TEST_F(EffectDrawingTest, APropertyBlockTintsASpriteAndTheMaterialStaysUntouched) {
    auto camObj = scene.CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform().SetPosition({0, 0, -10});
    auto cam = camObj->AddComponent<Camera>();
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(0.5f);
    back->SetEnabled(false);
    auto o = scene.CreateObject("Sprite");
    auto s = o->AddComponent<SpriteRenderer>();
    s->SetSprite(Sprite::FromTexture(MakeTexture(40, 40, [](int, int) { return 0xFFFFFFFFu; })));
    s->SetColor({1.0f, 1.0f, 0.5f, 1.0f});
    MaterialPropertyBlock block;
    // The colours multiply channel by channel: {1, 1, 0.5} from the sprite times {0.5, 1, 1} from
    // the block gives {128, 255, 128}.
    block.SetColor("_Color", {0.5f, 1.0f, 1.0f, 1.0f});
    s->SetPropertyBlock(block);
    auto img = Draw();
    ExpectNear(Px(img, 100, 50), {128, 255, 128, 255}, 2, "colour times the block's _Color");
    EXPECT_EQ(s->sharedMaterial()->GetColor("_Color"), (Color{1, 1, 1, 1}));
    s->SetPropertyBlock(MaterialPropertyBlock());
    img = Draw();
    ExpectNear(Px(img, 100, 50), {255, 255, 128, 255}, 2, "without the block");
}

TEST(EffectTexturesTest, PixelWorkOfEachEffect) {
    auto run = [](MaterialEffect e, std::array<std::uint8_t, 4> px) {
        Bytes b(px.begin(), px.end());
        EffectTextures::Apply(e, b, 1, 1);
        return Rgba{b[0], b[1], b[2], b[3]};
    };
    MaterialEffect gray;
    gray.tone = MaterialEffect::Tone::Gray;
    MaterialEffect flat;
    flat.tone = MaterialEffect::Tone::Flat;
    MaterialEffect pre;
    pre.blend = MaterialEffect::Blend::Premultiplied;
    MaterialEffect add;
    add.blend = MaterialEffect::Blend::Additive;
    EXPECT_EQ(run(gray, {255, 255, 255, 7}), (Rgba{255, 255, 255, 7}));
    EXPECT_EQ(run(gray, {0, 0, 255, 255}), (Rgba{29, 29, 29, 255}));
    // Flat whitens the colour and keeps alpha, so a tint multiplied in at drawing comes out as
    // exactly the tint, in the picture's shape.
    EXPECT_EQ(run(flat, {10, 200, 30, 99}), (Rgba{255, 255, 255, 99}));
    // The colour is divided by alpha: 64 x 255 / 128 = 127.5, rounded to 128. With alpha 0 there
    // is nothing to divide by and the pixel becomes zero; 200 x 255 / 100 = 510 is held at 255.
    EXPECT_EQ(run(pre, {64, 32, 0, 128}), (Rgba{128, 64, 0, 128}));
    EXPECT_EQ(run(pre, {9, 9, 9, 0}), (Rgba{0, 0, 0, 0})) << "nothing to un-premultiply";
    EXPECT_EQ(run(pre, {200, 0, 0, 100}), (Rgba{255, 0, 0, 100})) << "a colour brighter than its alpha is capped";
    // Additive changes how pixels are blended and not the pixels themselves, so it needs no worked
    // copy of the texture.
    EXPECT_FALSE(EffectTextures::ChangesPixels(add));
    EXPECT_FALSE(EffectTextures::ChangesPixels(MaterialEffect{}));
    EXPECT_TRUE(EffectTextures::ChangesPixels(pre));
}

}  // namespace
