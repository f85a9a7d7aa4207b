// Drawing canvases and sprites off-screen with the software renderer, checked against expected
// images (tests/engine/render/golden, QB_UPDATE_GOLDEN=1 rewrites them) and against pixels
// the layout fixes.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using namespace engine;

// The path starts at the source tree, so a rewritten image lands beside the tests and not in a
// build folder. The name comes without its extension.
std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/engine/render/golden/" + name + ".png"; }

// A texture of one colour per region: fill(x, y) gives 0xRRGGBBAA for texel (x from the left,
// y from the top).
template <class F>
std::shared_ptr<Texture2D> MakeTexture(int w, int h, F fill) {
    auto t = std::make_shared<Texture2D>(w, h, "test");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, fill(x, y));
    return t;
}

// Holds a scene, an off-screen target and a renderer of the same size as the screen. A test builds
// objects in the scene, calls Draw() and samples the result with Px(); drawing again on the same
// drawer is how the tests check its caches.
class FrameRendererTest : public ::testing::Test {
protected:
    void SetUp() override { Resize(320, 180); }
    void TearDown() override {
        drawer.reset();
        target.reset();
        scene.Clear();
        Screen::Reset();
    }
    // The old drawer works on the old target's renderer, so it is dropped before the target is
    // replaced. The new drawer starts with fresh counters and caches. The tests call this before
    // they build their canvas, so that the layout starts from the new size.
    void Resize(int w, int h) {
        Screen::SetResolution(w, h);
        drawer.reset();
        target = std::make_unique<OffscreenTarget>(w, h);
        drawer = std::make_unique<FrameRenderer>(target->renderer());
        Canvas::ForceUpdateCanvases();
    }
    // An overlay canvas over the whole screen at scale 1.
    Ref<SceneObject> MakeCanvas() {
        auto o = scene.CreateUIObject("Canvas");
        o->AddComponent<Canvas>();
        return o;
    }
    // pos goes from the parent's centre to the rectangle's centre. On the 320 x 180 screen, {100,
    // 100} at {-80, 0} covers x 30..130 and y 40..140, so its middle is pixel (80, 90).
    Ref<SceneObject> MakeRect(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 pos = {}) {
        auto o = scene.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(pos);
        return o;
    }
    qbtest::RgbaImage Draw() {
        drawer->DrawFrame();
        return {target->width(), target->height(), target->Pixels()};
    }
    // A pixel with y counted from the bottom, as the layout counts.
    static std::array<int, 4> Px(const qbtest::RgbaImage& img, int x, int yFromBottom) {
        return img.At(x, img.height - 1 - yFromBottom);
    }

    // Members are destroyed in reverse order: the drawer before its target and the scene last, the
    // same order as in TearDown.
    Scene scene;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FrameRenderer> drawer;
};

using Rgba = std::array<int, 4>;

// A tolerance of 0 asks for the exact colour, used where a pixel is either covered or left alone;
// the larger ones absorb the rounding of tints and blends.
void ExpectNear(const Rgba& got, const Rgba& want, int tolerance = 3, const std::string& where = {}) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance)
            << where << " channel " << c << ": (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ")";
}

// Half red over blue gives 255 x 0.5 in both channels, so 128 and 127 are both right within the
// tolerance. The tint multiplies white texels: 0.5 gives 128 and 0.25 gives 64.
TEST_F(FrameRendererTest, PlainImagesTintsAndGroupAlphaBlendOverTheBackground) {
    auto canvas = MakeCanvas();
    auto back = MakeRect("Back", canvas, {320, 180})->AddComponent<Image>();
    back->SetColor({0.0f, 0.0f, 1.0f, 1.0f});
    // Red at half alpha over blue; a group halves a green square's alpha again.
    auto red = MakeRect("Red", canvas, {100, 100}, {-80, 0})->AddComponent<Image>();
    red->SetColor({1.0f, 0.0f, 0.0f, 0.5f});
    auto group = MakeRect("Group", canvas, {100, 100}, {80, 0});
    // The alpha sits on the parent, which draws nothing itself, while the green image keeps its
    // own alpha of 1. The half-green pixel shows that the group's alpha reaches its children.
    group->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    auto green = MakeRect("Green", group, {100, 100})->AddComponent<Image>();
    green->SetColor({0.0f, 1.0f, 0.0f, 1.0f});
    // A white texture tinted by the graphic's colour.
    auto tex = MakeTexture(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    auto tinted = MakeRect("Tinted", canvas, {40, 40}, {0, 60})->AddComponent<Image>();
    tinted->SetSprite(Sprite::FromTexture(tex));
    tinted->SetColor({1.0f, 0.5f, 0.25f, 1.0f});

    auto img = Draw();
    ExpectNear(Px(img, 5, 5), {0, 0, 255, 255}, 1, "background");
    ExpectNear(Px(img, 80, 90), {128, 0, 127, 255}, 2, "half red over blue");
    ExpectNear(Px(img, 240, 90), {0, 128, 127, 255}, 2, "green at group alpha 0.5");
    ExpectNear(Px(img, 160, 150), {255, 128, 64, 255}, 2, "tinted texture");
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("tint_and_group")));
}

// A hairline bar 0.0001 wide lies between x 0 and 0.0001, so both its edges snap to the same pixel
// boundary and it covers nothing. Drawing at least one pixel would leave a black line at the
// screen's edge.
TEST_F(FrameRendererTest, PlainRectanglesSnapToWholePixelsAndAHairlineBarCoversNone) {
    auto canvas = MakeCanvas();
    MakeRect("Back", canvas, {320, 180})->AddComponent<Image>()->SetColor({0.0f, 0.0f, 1.0f, 1.0f});
    // Side bars of a fill a rounding error wide (as at exactly 20:9), and a bar 10.4 px wide.
    for (float x : {-160.0f + 0.00005f, 160.0f - 0.00005f})
        MakeRect("Hairline", canvas, {0.0001f, 180}, {x, 0})->AddComponent<Image>()->SetColor({0, 0, 0, 1});
    // Its edges 54.8 and 65.2 round to 55 and 65, ten whole pixels. The tolerance of 0 below also
    // rules out half-covered pixels at its sides.
    MakeRect("Bar", canvas, {10.4f, 180}, {-100.0f, 0})->AddComponent<Image>()->SetColor({0, 0, 0, 1});

    auto img = Draw();
    ExpectNear(Px(img, 0, 90), {0, 0, 255, 255}, 0, "left edge under a hairline bar");
    ExpectNear(Px(img, 319, 90), {0, 0, 255, 255}, 0, "right edge under a hairline bar");
    // The 10.4 px bar centred at x = 60 spans 54.8 .. 65.2: pixels 55 to 64.
    ExpectNear(Px(img, 54, 90), {0, 0, 255, 255}, 0, "left of the bar");
    ExpectNear(Px(img, 55, 90), {0, 0, 0, 255}, 0, "bar's first pixel");
    ExpectNear(Px(img, 64, 90), {0, 0, 0, 255}, 0, "bar's last pixel");
    ExpectNear(Px(img, 65, 90), {0, 0, 255, 255}, 0, "right of the bar");
}

TEST_F(FrameRendererTest, SlicedImageKeepsItsBorderAndStretchesTheMiddle) {
    // 12 x 12: a 4-texel red border around a green middle, blue corners.
    auto tex = MakeTexture(12, 12, [](int x, int y) {
        bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
        // Corners are tested first, because a corner texel also meets the edge condition on the
        // next line and would come out red.
        if (edgeX && edgeY) return 0x0000FFFFu;
        if (edgeX || edgeY) return 0xFF0000FFu;
        return 0x00FF00FFu;
    });
    auto canvas = MakeCanvas();
    auto sliced = MakeRect("Sliced", canvas, {200, 100})->AddComponent<Image>();
    sliced->SetSprite(Sprite::Create(tex, Rect(0, 0, 12, 12), {0.5f, 0.5f}, 100.0f, Vector4(4, 4, 4, 4)));
    sliced->SetType(Image::Type::Sliced);
    // The 4-texel border is divided by the multiplier: 4 / 0.25 = 16 pixels. The left border thus
    // covers x 60..76, and the green middle is stretched over the 168 pixels that remain of 200.
    sliced->SetPixelsPerUnitMultiplier(0.25f);  // the border is 16 pixels on the screen

    auto img = Draw();
    // The rectangle spans x 60..260, y 40..140 from the bottom.
    ExpectNear(Px(img, 62, 42), {0, 0, 255, 255}, 2, "corner");
    ExpectNear(Px(img, 160, 42), {255, 0, 0, 255}, 2, "bottom edge");
    ExpectNear(Px(img, 62, 90), {255, 0, 0, 255}, 2, "left edge");
    ExpectNear(Px(img, 160, 90), {0, 255, 0, 255}, 2, "middle");
    // Pixel 80 is just 4 past the border, where stretching may still mix in some red, hence the
    // wide tolerance of 40.
    ExpectNear(Px(img, 80, 90), {0, 255, 0, 255}, 40, "middle just inside the border");
    ExpectNear(Px(img, 30, 90), {0, 0, 0, 255}, 0, "outside");
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("sliced")));
}

TEST_F(FrameRendererTest, LaterFramesCopiedFromStretchedCopiesMatchTheFirst) {
    // A texture stretched in the frame before is stretched once and copied after: the same
    // pixels, and the copy follows the texture when it changes.
    auto tex = MakeTexture(8, 8, [](int x, int y) { return (x + y) % 2 ? 0xFF8040FFu : 0x2040C0FFu; });
    auto canvas = MakeCanvas();
    auto image = MakeRect("Image", canvas, {300, 150})->AddComponent<Image>();
    image->SetSprite(Sprite::FromTexture(tex));
    image->SetColor({1.0f, 1.0f, 1.0f, 0.8f});
    auto first = Draw();
    // This frame's pixels are thrown away. It is drawn so that the stretched copy exists by the
    // third frame, which is then compared with the first, drawn before there was a copy.
    Draw();
    auto third = Draw();
    // Shows that the copying path was really taken; without this, equal pixels could just mean
    // that the texture was stretched afresh each time.
    EXPECT_GE(drawer->stats().scaledCopies, 1u);
    EXPECT_TRUE(drawer->software());
    EXPECT_EQ(third.pixels, first.pixels);
    tex->SetPixel(4, 4, 0xFFFFFFFFu);
    auto changed = Draw();
    EXPECT_NE(changed.pixels, first.pixels) << "a changed texture is stretched again";
}

TEST_F(FrameRendererTest, HorizontalFillShowsTheFilledShareOfTheBar) {
    auto tex = MakeTexture(16, 4, [](int x, int) { return x < 8 ? 0xFFC000FFu : 0xFF8000FFu; });
    auto canvas = MakeCanvas();
    MakeRect("Back", canvas, {300, 24})->AddComponent<Image>()->SetColor({0.2f, 0.2f, 0.2f, 1.0f});
    auto bar = MakeRect("Bar", canvas, {300, 24})->AddComponent<Image>();
    bar->SetSprite(Sprite::FromTexture(tex));
    bar->SetType(Image::Type::Filled);
    bar->SetFillMethod(Image::FillMethod::Horizontal);
    // The fill cuts the 300-pixel bar at 0.66 x 300 = 198, and 10 + 198 = 208. Samples at 205 and
    // 211 stand 3 pixels to either side of that, and past it the grey bar made earlier shows
    // through.
    bar->SetFillAmount(0.66f);

    auto img = Draw();
    // The bar spans x 10..310; 66 % ends at x 208.
    ExpectNear(Px(img, 12, 90), {255, 192, 0, 255}, 4, "start of the fill");
    ExpectNear(Px(img, 205, 90), {255, 128, 0, 255}, 4, "end of the fill");
    ExpectNear(Px(img, 211, 90), {51, 51, 51, 255}, 2, "past the fill");
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("fill_66")));
}

TEST_F(FrameRendererTest, RawImageShowsItsUvRect) {
    // Left half red, right half blue; the raw image shows only the right half.
    auto tex = MakeTexture(8, 8, [](int x, int) { return x < 4 ? 0xFF0000FFu : 0x0000FFFFu; });
    auto canvas = MakeCanvas();
    auto raw = MakeRect("Raw", canvas, {100, 100})->AddComponent<RawImage>();
    raw->SetTexture(tex);
    // The rectangle is in fractions of the texture: x from 0.5, half as wide. The raw image covers
    // x 110..210, and pixel 115 would be red if the whole texture were shown.
    raw->SetUvRect(Rect(0.5f, 0.0f, 0.5f, 1.0f));
    auto img = Draw();
    ExpectNear(Px(img, 115, 90), {0, 0, 255, 255}, 2, "left of the raw image");
    ExpectNear(Px(img, 205, 90), {0, 0, 255, 255}, 2, "right of the raw image");
}

TEST_F(FrameRendererTest, TextureChangesReachTheScreenAndUnchangedOnesUploadOnce) {
    auto tex = MakeTexture(2, 2, [](int, int) { return 0xFF0000FFu; });
    auto canvas = MakeCanvas();
    auto raw = MakeRect("Raw", canvas, {100, 100})->AddComponent<RawImage>();
    raw->SetTexture(tex);
    auto img = Draw();
    ExpectNear(Px(img, 160, 90), {255, 0, 0, 255}, 1);
    Draw();
    // The count runs over frames: still 1 after the second, unchanged one, and 2 once SetPixel has
    // changed the texture. Eight or more SetPixel calls between frames would still cost one
    // upload.
    EXPECT_EQ(drawer->stats().textureUploads, 1u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tex->SetPixel(x, y, 0x00FF00FFu);
    img = Draw();
    ExpectNear(Px(img, 160, 90), {0, 255, 0, 255}, 1, "after SetPixel");
    EXPECT_EQ(drawer->stats().textureUploads, 2u);
    // The raw image still holds the texture object, so the renderer meets a destroyed texture and
    // has to leave it out; the black is the empty frame.
    tex->Destroy();
    img = Draw();
    ExpectNear(Px(img, 160, 90), {0, 0, 0, 255}, 0, "a destroyed texture draws nothing");
}

TEST_F(FrameRendererTest, ChineseAndLatinTextDrawsWithTheFallbackFont) {
    // Skipping returns from the test at once, so a machine without the font reports a skip instead
    // of a failed comparison.
    if (!Font::Fallback()->loaded()) GTEST_SKIP() << "the CJK font is not installed (fonts-wqy-microhei)";
    Resize(400, 120);
    auto canvas = MakeCanvas();
    auto text = MakeRect("Text", canvas, {380, 100})->AddComponent<Text>();
    text->SetFontSize(36);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetText("你好，Quillbay！");
    text->SetColor({1.0f, 0.9f, 0.2f, 1.0f});

    auto img = Draw();
    // Ink lies where the layout put the glyphs.
    int inkMinX = img.width, inkMaxX = -1, inkMinY = img.height, inkMaxY = -1;
    // The text's red is 1.0 on black, so the red channel measures how far a glyph covers a pixel;
    // above 128 counts as ink. The minima start at the far end and the maxima at -1, so the first
    // ink pixel sets them, and a -1 left over means nothing was drawn.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y)[0] > 128) {
                inkMinX = std::min(inkMinX, x), inkMaxX = std::max(inkMaxX, x);
                inkMinY = std::min(inkMinY, y), inkMaxY = std::max(inkMaxY, y);
            }
    ASSERT_GE(inkMaxX, 0) << "no text drawn";
    float boxMinX = 1e9f, boxMaxX = -1e9f, boxMinY = 1e9f, boxMaxY = -1e9f;
    // The glyph boxes come from the layout's own draw list, so the ink is held against what the
    // layout asked for and not against fixed numbers.
    for (const DrawItem& item : canvas->GetComponent<Canvas>()->drawList().items)
        for (const PlacedGlyph& g : item.text.glyphs) {
            boxMinX = std::min(boxMinX, g.box[0].x), boxMaxX = std::max(boxMaxX, g.box[2].x);
            boxMinY = std::min(boxMinY, g.box[0].y), boxMaxY = std::max(boxMaxY, g.box[2].y);
        }
    EXPECT_NEAR(inkMinX, boxMinX, 2.0);
    // inkMaxX is the index of the last ink pixel while the box ends at an outer edge, hence the +
    // 1.
    EXPECT_NEAR(inkMaxX + 1, boxMaxX, 2.0);
    // Turns rows from the top into heights from the bottom: with a height of 120, a lowest ink row
    // of 80 has its lower edge at 120 - 80 - 1 = 39.
    EXPECT_NEAR(img.height - inkMaxY - 1, boxMinY, 2.0);
    EXPECT_NEAR(img.height - inkMinY, boxMaxY, 2.0);
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("text_chinese")));
    // The glyphs are rasterised once and reused by the next frame.
    const auto rendered = drawer->stats().glyphRenders;
    Draw();
    EXPECT_EQ(drawer->stats().glyphRenders, rendered);
}

TEST_F(FrameRendererTest, GlyphsLineUpWithSdlTtfsOwnRenderingOfTheLine) {
    if (!Font::Fallback()->loaded()) GTEST_SKIP() << "the CJK font is not installed (fonts-wqy-microhei)";
    Resize(300, 80);
    auto canvas = MakeCanvas();
    auto text = MakeRect("Text", canvas, {300, 80})->AddComponent<Text>();
    text->SetFontSize(32);
    text->SetAlignment(TextAnchor::UpperLeft);
    text->SetText("jog 汉字");
    auto img = Draw();
    // SDL_ttf renders the same line in one piece; the first glyph's pen is at the left edge.
    TTF_Font* h = Font::Fallback()->Handle(32);
    ASSERT_NE(h, nullptr);
    SDL_Surface* line = TTF_RenderUTF8_Blended(h, "jog 汉字", SDL_Color{255, 255, 255, 255});
    ASSERT_NE(line, nullptr);
    // RGBA32 fixes the byte order whatever the machine's endianness, which puts alpha at byte 3 of
    // a pixel. The conversion makes a new surface, so the first can be freed at once.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(line);
    // Adds up the ink of each pixel column. The accessor lets one function read both pictures:
    // alpha from SDL_ttf's surface, and red from the frame, where white text on black carries the
    // same coverage.
    auto inkColumns = [](auto alphaAt, int w, int hgt) {
        std::vector<int> cols;
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = 0; y < hgt; ++y) sum += alphaAt(x, y);
            cols.push_back(sum);
        }
        return cols;
    };
    const auto* px = static_cast<const std::uint8_t*>(rgba->pixels);
    // A row may be padded beyond w x 4 bytes, so rows are stepped by the pitch.
    const int pitch = rgba->pitch;
    auto ref = inkColumns([&](int x, int y) { return static_cast<int>(px[y * pitch + x * 4 + 3]); }, rgba->w, rgba->h);
    auto got = inkColumns([&](int x, int y) { return img.At(x, y)[0]; }, img.width, img.height);
    SDL_FreeSurface(rgba);
    // The ink of every column of SDL_ttf's line is where ours is, within a pixel.
    auto first = [](const std::vector<int>& c) {
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] > 200) return static_cast<int>(i);
        return -1;
    };
    auto last = [](const std::vector<int>& c) {
        // i is unsigned, so it is tested before it is lowered: the loop runs from size - 1 down to
        // 0 and stops without wrapping round.
        for (std::size_t i = c.size(); i-- > 0;)
            if (c[i] > 200) return static_cast<int>(i);
        return -1;
    };
    EXPECT_NEAR(first(got), first(ref), 1);
    EXPECT_NEAR(last(got), last(ref), 2);
}

TEST_F(FrameRendererTest, SpritesDrawBySortingLayerThenOrderInLayer) {
    // The place in this list is the layer's number here: 0 is Default and 1 is Front, drawn later.
    // The list is shared by all canvases and TearDown does not reset it, so the test puts it back
    // at its end.
    Canvas::SetSortingLayers({"Default", "Front"});
    rendertest::MakeGreyMainCamera(scene);
    auto solid = [](std::uint32_t rgba) { return Sprite::FromTexture(MakeTexture(100, 100, [rgba](int, int) { return rgba; })); };
    auto make = [&](const std::string& name, std::uint32_t rgba, Vector3 pos, int layer, int order) {
        auto o = scene.CreateObject(name);
        o->transform().SetPosition(pos);
        auto s = o->AddComponent<SpriteRenderer>();
        s->SetSprite(solid(rgba));
        s->SetSortingLayerID(layer);
        s->SetSortingOrder(order);
        return s;
    };
    // Created in the reverse of the drawing order.
    make("FrontLayer", 0x0000FFFFu, {0.5f, 0, 0}, 1, -5);
    // Neighbours overlap by 50 pixels, and the overlaps decide the test: at x 130 order 3 beats
    // order 0, and at x 200 the Front sprite wins in spite of its order of -5.
    make("HighOrder", 0x00FF00FFu, {0, 0, 0}, 0, 3);
    auto low = make("LowOrder", 0xFF0000FFu, {-0.5f, 0, 0}, 0, 0);
    low->SetColor({1.0f, 1.0f, 1.0f, 1.0f});

    auto img = Draw();
    ExpectNear(Px(img, 5, 5), {128, 128, 128, 255}, 1, "camera background");
    // Low order spans x 60..160, high order 110..210, the front layer 160..260.
    ExpectNear(Px(img, 80, 90), {255, 0, 0, 255}, 1, "only the low order");
    ExpectNear(Px(img, 130, 90), {0, 255, 0, 255}, 1, "higher order over lower");
    ExpectNear(Px(img, 200, 90), {0, 0, 255, 255}, 1, "the later sorting layer over a higher order");
    ExpectNear(Px(img, 270, 90), {128, 128, 128, 255}, 1, "right of the sprites");
    // Tint and mirroring.
    low->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    img = Draw();
    ExpectNear(Px(img, 80, 90), {128, 128, 128, 255}, 1, "a transparent tint hides the sprite");
    Canvas::SetSortingLayers({"Default"});
}

TEST_F(FrameRendererTest, ArmaturesDrawTheirSetupPoseInTheirPlaceInTheCanvas) {
    // Two slots show the same 4 x 4 picture: the body scaled by 10 to 40 pixels on the root, the
    // hand by 2 to 8 pixels on a bone at (60, -30). The negative y puts the hand above the centre,
    // at (220, 120) on the screen.
    auto skeleton = skeletal::SkeletonFile::Parse(std::string_view(R"({"name": "toy", "armature": [{"name": "toy",
        "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "transform": {"x": 60, "y": -30}}],
        "slot": [{"name": "body", "parent": "root"}, {"name": "hand", "parent": "arm"}],
        "skin": [{"slot": [{"name": "body", "display": [{"name": "blue", "transform": {"scX": 10, "scY": 10}}]},
                           {"name": "hand", "display": [{"name": "blue", "transform": {"scX": 2, "scY": 2}}]}]}]}]})"));
    auto atlas = std::make_shared<skeletal::TextureAtlasData>();
    atlas->width = 4;
    atlas->height = 4;
    // The name has to equal the display name in the skeleton; that is how a slot finds its pixels.
    atlas->subTextures.push_back({"blue", 0, 0, 4, 4});
    atlas->texture = MakeTexture(4, 4, [](int, int) { return 0x0000FFFFu; });

    auto canvas = MakeCanvas();
    MakeRect("Under", canvas, {200, 100})->AddComponent<Image>()->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    auto armature = MakeRect("Toy", canvas, {10, 10})->AddComponent<skeletal::Armature>();
    armature->Setup(skeleton);
    armature->SetTextureAtlases({atlas});
    // It covers x 150..170, less than the body, so x 175 shows the armature over the red image and
    // x 160 shows green over the armature.
    MakeRect("Over", canvas, {20, 20})->AddComponent<Image>()->SetColor({0.0f, 1.0f, 0.0f, 1.0f});

    auto img = Draw();
    EXPECT_EQ(drawer->stats().armatureSlots, 2u);
    ExpectNear(Px(img, 100, 90), {255, 0, 0, 255}, 1, "the image below");
    ExpectNear(Px(img, 175, 90), {0, 0, 255, 255}, 1, "the armature over the image before it");
    ExpectNear(Px(img, 160, 90), {0, 255, 0, 255}, 1, "the image after it over the armature");
    // The hand's bone is 60 units right and 30 up (skeleton y points down).
    ExpectNear(Px(img, 220, 120), {0, 0, 255, 255}, 1, "the hand");
    ExpectNear(Px(img, 220, 60), {255, 0, 0, 255}, 1, "not mirrored below");
    // Mirrors about the armature's own centre at x 160, so the hand moves from 220 to 100 and
    // keeps its height.
    armature->SetFlipX(true);
    img = Draw();
    ExpectNear(Px(img, 100, 120), {0, 0, 255, 255}, 1, "the hand mirrored");
    ExpectNear(Px(img, 220, 120), {255, 0, 0, 255}, 1, "nothing left where the hand was");
    armature->SetEnabled(false);
    img = Draw();
    ExpectNear(Px(img, 175, 90), {255, 0, 0, 255}, 1, "a disabled armature draws nothing");
}

TEST_F(FrameRendererTest, OffscreenTargetWritesWhatWasDrawnAsPng) {
    auto canvas = MakeCanvas();
    // The square covers x 0..100 and y 0..100 from the bottom, one corner of the frame, so an
    // image written upside down or mirrored would not match.
    MakeRect("Red", canvas, {100, 100}, {-110, -40})->AddComponent<Image>()->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    auto img = Draw();
    testsupport::TempDir dir;
    const std::string path = dir / "frame.png";
    std::string error;
    ASSERT_TRUE(target->WritePng(path, &error)) << error;
    auto back = qbtest::ReadPng(path);
    ASSERT_EQ(back.width, 320);
    ASSERT_EQ(back.height, 180);
    EXPECT_EQ(back.pixels, img.pixels);
    // No file with the extra .part ending may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // The window path reads the renderer's pixels: the same file.
    ASSERT_TRUE(WriteRendererPng(target->renderer(), dir / "again.png", &error)) << error;
    EXPECT_EQ(qbtest::ReadPng(dir / "again.png").pixels, img.pixels);
    // A folder that does not exist is an error naming the file.
    EXPECT_FALSE(target->WritePng(dir / "missing/frame.png", &error));
    EXPECT_NE(error.find("missing/frame.png"), std::string::npos) << error;
}

}  // namespace
