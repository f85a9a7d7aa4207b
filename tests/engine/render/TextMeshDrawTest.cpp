// Text meshes drawn in the world by the main camera: the size that fontSize and characterSize
// give on screen, the anchor placing the text's box at the object, the alignment of lines,
// the colour, the font, the sorting with sprites; against an expected image and against the
// box of the pixels drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Font.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "tests/support/ImageCompare.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using namespace engine;

// Draws text meshes into a 320 by 180 offscreen target and judges them by the pixels read back.
// SetUp builds the target, the frame renderer on top of it and the camera in the shared scene; a
// test then makes a label, changes it, and draws again for each state it wants to measure. Ink
// reduces an image to the box of its non-grey pixels, so the checks mostly compare boxes and
// ratios. The world origin falls on pixel (160, 90) at 100 pixels a unit, which is where the
// expected positions come from.
std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/engine/render/golden/" + name + ".png"; }

// The box of the pixels that differ from the grey background, y from the bottom.
struct Box {
    // Starts inside out: the minimums lie beyond any pixel of the screen and the maximums at -1,
    // so the first ink pixel sets all four. With no ink x1 stays -1, which is what empty() tests.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    // Both edges are inclusive, hence the + 1: x0 = 10 and x1 = 12 make a width of 3. On an empty
    // box the sizes come out hugely negative, so check empty() first where ink may be missing.
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    float cx() const { return (x0 + x1) / 2.0f; }
    float cy() const { return (y0 + y1) / 2.0f; }
};

class TextMeshDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with target and drawer still null. TearDown runs even then,
        // and resetting a null pointer does nothing.
        if (!Font::Fallback()->loaded()) GTEST_SKIP() << "the CJK font is not installed (fonts-wqy-microhei)";
        Screen::SetResolution(320, 180);
        target = std::make_unique<OffscreenTarget>(320, 180);
        // The drawer works on the target's renderer, so the target comes first here and goes last
        // in TearDown.
        drawer = std::make_unique<FrameRenderer>(target->renderer());
        rendertest::MakeGreyMainCamera(scene);
    }
    void TearDown() override {
        drawer.reset();
        target.reset();
        scene.Clear();
        Screen::Reset();
    }
    // Each call adds another "Label" object to the fixture's scene, with an anchor and alignment
    // left at their defaults for the test to set.
    Ref<TextMesh> Make(const std::string& text, Vector3 at = {}) {
        auto o = scene.CreateObject("Label");
        o->transform().SetPosition(at);
        auto t = o->AddComponent<TextMesh>();
        t->SetText(text);
        t->SetFontSize(40);
        t->SetCharacterSize(0.1f);  // 40 points x 0.1 / 10 = 0.4 units: 40 pixels a line
        t->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
        return t;
    }
    // Renders the scene as it stands now. A change to a text shows up in the image and in the
    // drawer's stats only after another call.
    qbtest::RgbaImage Draw() {
        drawer->DrawFrame();
        return {target->width(), target->height(), target->Pixels()};
    }
    // Looks at columns fromX up to but not including toX, so a test can ask about one part of the
    // screen.
    static Box Ink(const qbtest::RgbaImage& img, int fromX = 0, int toX = 320) {
        Box b;
        for (int y = 0; y < img.height; ++y)
            for (int x = fromX; x < toX; ++x) {
                auto p = img.At(x, y);
                // Sums the distance of the three channels from mid grey. Full red scores 127 + 128
                // + 128 = 383, so a soft glyph edge counts as ink from about 16 per cent coverage,
                // while rounding of the background by a step or so does not.
                if (std::abs(p[0] - 128) + std::abs(p[1] - 128) + std::abs(p[2] - 128) < 60) continue;
                // Row 0 of the image is the top one; of 180 rows it becomes 179, so larger y means
                // higher on screen, as in the world.
                const int yb = img.height - 1 - y;
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, yb), b.y1 = std::max(b.y1, yb);
            }
        return b;
    }

    // Members are destroyed in reverse order, so even without TearDown the drawer would go before
    // the target.
    Scene scene;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FrameRenderer> drawer;
};

TEST_F(TextMeshDrawTest, TwoCentredLinesInTheirColourAsExpected) {
    auto t = Make("Hello\n读书");
    t->SetAnchor(TextAnchor::MiddleCenter);
    t->SetAlignment(TextAlignment::Center);
    auto img = Draw();
    // Both lines belong to one mesh, so the count is 1.
    EXPECT_EQ(drawer->stats().textMeshes, 1u);
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("text_mesh")));
    const Box ink = Ink(img);
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.cx(), 160.0f, 4.0f) << "centred on the object";
    EXPECT_NEAR(ink.cy(), 90.0f, 8.0f);
    EXPECT_GT(ink.height(), 60) << "two lines of 40 pixels";
    EXPECT_LT(ink.height(), 90);
    // The reddest pixel is the text's colour.
    int best = 0;
    // Red minus green is 0 for the grey background and 255 for pure red. A pixel covered to 90 per
    // cent reaches only about 230, so passing 240 takes one that is almost wholly text.
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) best = std::max(best, img.pixels[i] - img.pixels[i + 1]);
    EXPECT_GT(best, 240);
}

TEST_F(TextMeshDrawTest, CharacterSizeAndFontSizeScaleTheTextOnScreen) {
    auto t = Make("Hh");
    // The text grows up and to the right from the middle of the screen, so the line of 80 pixels
    // at size 0.2 still fits in the 90 above it.
    t->SetAnchor(TextAnchor::LowerLeft);
    const Box small = Ink(Draw());
    t->SetCharacterSize(0.2f);
    const Box twice = Ink(Draw());
    EXPECT_NEAR(static_cast<float>(twice.height()) / static_cast<float>(small.height()), 2.0f, 0.15f);
    EXPECT_NEAR(static_cast<float>(twice.width()) / static_cast<float>(small.width()), 2.0f, 0.15f);
    // Back to the size that `small` was measured at, so that only the font size differs in the
    // next ratio.
    t->SetCharacterSize(0.1f);
    t->SetFontSize(0);  // the default 14 points
    const Box dflt = Ink(Draw());
    EXPECT_NEAR(static_cast<float>(dflt.height()) / static_cast<float>(small.height()), 14.0f / 40.0f, 0.1f);
    // The font size is still 0 here, so the doubled scale is compared with `dflt` and not with
    // `small`.
    t->gameObject().transform().SetLocalScale({2.0f, 2.0f, 1.0f});
    const Box scaled = Ink(Draw());
    EXPECT_NEAR(static_cast<float>(scaled.height()) / static_cast<float>(dflt.height()), 2.0f, 0.2f) << "the object's scale too";
}

TEST_F(TextMeshDrawTest, AnchorsPlaceTheBoxAndAlignmentLinesUpTheLines) {
    auto t = Make("W");
    struct Case {
        TextAnchor anchor;
        int side;   // -1: the ink lies left of the object, 0: across it, 1: right of it
        int level;  // -1: below, 0: across, 1: above
    };
    // The anchor names the corner of the box that sits on the object, so the ink falls on the
    // opposite side: UpperLeft gives ink to the right (1) and below (-1).
    const Case cases[] = {
        {TextAnchor::UpperLeft, 1, -1},  {TextAnchor::UpperRight, -1, -1}, {TextAnchor::LowerLeft, 1, 1},
        {TextAnchor::LowerRight, -1, 1}, {TextAnchor::MiddleCenter, 0, 0},
    };
    for (const Case& c : cases) {
        t->SetAnchor(c.anchor);
        const Box b = Ink(Draw());
        ASSERT_FALSE(b.empty());
        const std::string what = "anchor " + std::to_string(static_cast<int>(c.anchor));
        // The object is at x = 160 and y = 90. The limits allow 2 pixels across and 4 up or down,
        // for glyph edges that pass the box a little.
        if (c.side == 1) { EXPECT_GE(b.x0, 158) << what; }
        if (c.side == -1) { EXPECT_LE(b.x1, 162) << what; }
        if (c.side == 0) { EXPECT_TRUE(b.x0 < 160 && b.x1 > 160) << what; }
        if (c.level == 1) { EXPECT_GE(b.y0, 86) << what; }
        if (c.level == -1) { EXPECT_LE(b.y1, 94) << what; }
        if (c.level == 0) { EXPECT_TRUE(b.y0 < 90 && b.y1 > 90) << what; }
    }
    // Alignment: the short line's ink against the long line's, within the box.
    t->SetText("WWWWW\nI");
    t->SetAnchor(TextAnchor::UpperLeft);
    t->gameObject().transform().SetPosition({-1.4f, 0.0f, 0.0f});  // from x = 20
    // Redraws on every call, so it sees the alignment set just before it.
    auto lower = [&] {  // the ink of the second line alone
        auto img = Draw();
        Box b;
        for (int y = 0; y < img.height; ++y) {
            const int yb = img.height - 1 - y;
            // The text hangs from y = 90 at 40 pixels a line, so the second line takes roughly 50
            // down to 10. Cutting at 45 keeps the first line's lowest pixels out.
            if (yb > 90 - 45) continue;  // below the first line
            for (int x = 0; x < 320; ++x) {
                auto p = img.At(x, y);
                if (std::abs(p[0] - 128) + std::abs(p[1] - 128) + std::abs(p[2] - 128) < 60) continue;
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, yb), b.y1 = std::max(b.y1, yb);
            }
        }
        return b;
    };
    // The long line fills the box whatever the alignment, so one measurement serves all three
    // checks.
    const Box whole = Ink(Draw());
    t->SetAlignment(TextAlignment::Left);
    EXPECT_LT(lower().x0 - whole.x0, 10);
    t->SetAlignment(TextAlignment::Right);
    EXPECT_LT(whole.x1 - lower().x1, 10);
    t->SetAlignment(TextAlignment::Center);
    EXPECT_NEAR(lower().cx(), whole.cx(), 6.0f);
}

TEST_F(TextMeshDrawTest, SortsWithSpritesByTheRendererOfItsObject) {
    auto t = Make("X");
    t->SetAnchor(TextAnchor::MiddleCenter);
    auto card = scene.CreateObject("Card");
    auto sprite = card->AddComponent<SpriteRenderer>();
    auto tex = std::make_shared<Texture2D>(100, 100, "card");
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) tex->SetPixel(x, y, 0x0000FFFFu);
    sprite->SetSprite(Sprite::FromTexture(tex));
    sprite->SetSortingOrder(1);
    auto img = Draw();
    // A card 100 pixels wide around x = 160 starts at column 110, so any ink before it would be
    // text sticking out.
    EXPECT_TRUE(Ink(img, 0, 110).empty()) << "nothing left of the card";
    int red = 0;
    // Needs strong red and little blue, which the grey background at 128 fails on both counts.
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) red += img.pixels[i] > 200 && img.pixels[i + 2] < 60;
    EXPECT_EQ(red, 0) << "the card (order 1) covers the text (order 0)";
    // The text takes its sorting order from a Renderer on the same object; until one is added it
    // sorts as order 0.
    auto order = t->gameObject().AddComponent<Renderer>();
    order->SetSortingOrder(2);
    img = Draw();
    red = 0;
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) red += img.pixels[i] > 200 && img.pixels[i + 2] < 60;
    EXPECT_GT(red, 20) << "the text's renderer (order 2) puts it over the card";
    t->SetColor({1.0f, 0.0f, 0.0f, 0.0f});
    // The image is not needed, but the stats still describe the previous frame until this draw.
    Draw();
    EXPECT_EQ(drawer->stats().textMeshes, 0u) << "a transparent text draws nothing";
}

}  // namespace

namespace {

TEST_F(TextMeshDrawTest, RichTextColoursAndSizesPartsUnlessItIsOff) {
    auto t = Make("<color=#00FF00>H</color>H<size=80>H</size>");
    t->SetAnchor(TextAnchor::LowerLeft);
    // Pixel (20, 10) from the bottom left, which leaves room for the line of 80 pixels and for the
    // long row of tags.
    t->gameObject().transform().SetPosition({-1.4f, -0.8f, 0.0f});
    auto img = Draw();
    int green = 0, red = 0;
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        green += img.pixels[i + 1] > 200 && img.pixels[i] < 60;
        red += img.pixels[i] > 200 && img.pixels[i + 1] < 60;
    }
    EXPECT_GT(green, 20) << "the coloured part";
    EXPECT_GT(red, 20) << "the rest in the mesh's colour";
    const Box rich = Ink(img);
    // Text at 40 points has lines of 40 pixels, so ink over 50 high can come only from the part at
    // 80.
    EXPECT_GT(rich.height(), 50) << "the part at 80 points stands twice as high";
    t->SetRichText(false);
    const Box plain = Ink(Draw());
    // With the tags as plain characters the row holds 42 of them in place of three.
    EXPECT_GT(plain.width(), rich.width() * 2) << "tags drawn as characters";
}

}  // namespace
