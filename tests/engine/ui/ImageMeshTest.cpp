// Image geometry: simple, sliced (nine parts, borders kept or shrunk), tiled and filled
// (horizontal, vertical, radial) quads with their texture coordinates.
#include <cmath>

#include "UIFixture.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/RawImage.h"

namespace {

using namespace uitest;

// Checks the quads an image produces against positions, texture coordinates and covered area
// worked out by hand. The fixture makes a 200 x 100 image around its own centre, showing a 40 x 40
// texture with 10 pixel borders, and asks for its mesh directly, so positions come in the
// rectangle's local units. Summing triangle areas gives one number for the fill methods, whose
// pieces vary in shape, and these run as a table. Only the raw image test goes through the canvas
// draw list.
float TriangleArea(Vector2 a, Vector2 b, Vector2 c) { return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f; }
// Each quad is split along the diagonal from vertex 0 to vertex 2. Areas are taken without sign,
// so winding cannot cancel them, and a quad collapsed into a triangle still counts correctly;
// overlapping quads would count twice.
float Area(const std::vector<UIQuad>& quads) {
    float s = 0;
    for (const auto& q : quads)
        s += TriangleArea(q.v[0].position, q.v[1].position, q.v[2].position) + TriangleArea(q.v[0].position, q.v[2].position, q.v[3].position);
    return s;
}

class ImageMesh : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas();
        texture = std::make_shared<Texture2D>(40, 40, "tex");
        image = MakeImage("Img", Ref<SceneObject>(&canvas->gameObject()), {200, 100});
        image->SetSprite(Sprite::FromTexture(texture, {10, 10, 10, 10}));
    }
    // Builds a new mesh on each call, so a changed setting shows up without a canvas update.
    std::vector<UIQuad> Quads() {
        std::vector<UIQuad> q;
        image->PopulateMesh(q, image->rectTransform()->rect());
        return q;
    }
    Ref<Canvas> canvas;
    std::shared_ptr<Texture2D> texture;
    Ref<Image> image;
};

TEST_F(ImageMesh, SlicedImageKeepsItsBordersAndStretchesTheMiddle) {
    image->SetType(Image::Type::Sliced);
    auto q = Quads();
    ASSERT_EQ(q.size(), 9u);
    // Lower-left corner piece: 10 x 10 units showing the texture's first 10 pixels.
    EXPECT_EQ(q[0].v[0].position, (Vector2{-100, -50}));
    EXPECT_EQ(q[0].v[2].position, (Vector2{-90, -40}));
    // The border is 10 of the texture's 40 pixels, so the corner ends at 10 / 40 = 0.25.
    EXPECT_FLOAT_EQ(q[0].v[2].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(q[0].v[2].uv.y, 0.25f);
    // The middle: everything between the borders, with the texture's middle half.
    EXPECT_EQ(q[4].v[0].position, (Vector2{-90, -40}));
    EXPECT_EQ(q[4].v[2].position, (Vector2{90, 40}));
    EXPECT_FLOAT_EQ(q[4].v[0].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(q[4].v[2].uv.x, 0.75f);
    EXPECT_FLOAT_EQ(Area(q), 200 * 100);

    // Leaving out the middle removes one quad of 180 x 80, so 20000 - 14400 = 5600 square units
    // remain.
    image->SetFillCenter(false);
    EXPECT_EQ(Quads().size(), 8u);
    EXPECT_FLOAT_EQ(Area(Quads()), 200 * 100 - 180 * 80);
}

TEST_F(ImageMesh, SlicedBordersShrinkWhenTheRectangleIsSmaller) {
    image->SetType(Image::Type::Sliced);
    image->rectTransform()->SetSizeDelta({10, 100});
    auto q = Quads();
    // Left and right borders share the 10 units: 5 each; the middle column is gone.
    ASSERT_EQ(q.size(), 6u);
    EXPECT_FLOAT_EQ(q[0].v[2].position.x - q[0].v[0].position.x, 5.0f);
}

TEST_F(ImageMesh, TiledImageRepeatsTheSpriteAtItsSize) {
    image->SetType(Image::Type::Tiled);
    auto q = Quads();
    ASSERT_EQ(q.size(), 5u * 3u);  // 200 / 40 by ceil(100 / 40)
    EXPECT_FLOAT_EQ(Area(q), 200 * 100);
    // The top row is cut at the rectangle, with its texture coordinates cut alike.
    const UIQuad& top = q.back();
    EXPECT_FLOAT_EQ(top.v[1].position.y, 50.0f);
    EXPECT_FLOAT_EQ(top.v[1].uv.y, 0.5f);
}

struct FillCase {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    float area;  // expected, for a 200 x 100 rectangle
};

// Combines the image fixture with the table, so each case starts from a new 200 x 100 image.
class ImageFill : public ImageMesh, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ImageFill, FilledAreaFollowsTheAmount) {
    const FillCase& c = GetParam();
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(c.method);
    image->SetFillOrigin(c.origin);
    image->SetFillClockwise(c.clockwise);
    image->SetFillAmount(c.amount);
    EXPECT_NEAR(Area(Quads()), c.area, 0.5f);
}

// The whole rectangle is 20000 square units, and straight fills take their share of it, such as
// 0.25 for 5000. Radial fills go by angle, so area need not follow the amount. An eighth of a turn
// from the bottom centre cuts a triangle with legs of 50 and 50, which is 1250 and not 2500. Half
// of Radial90 is 45 degrees from a corner, a triangle with legs of 100 and 100, which is 5000.
INSTANTIATE_TEST_SUITE_P(
    Methods, ImageFill,
    ::testing::Values(FillCase{Image::FillMethod::Horizontal, 0, true, 0.25f, 5000}, FillCase{Image::FillMethod::Horizontal, 1, true, 0.5f, 10000},
                      FillCase{Image::FillMethod::Vertical, 1, true, 0.1f, 2000}, FillCase{Image::FillMethod::Horizontal, 0, true, 0.0f, 0},
                      FillCase{Image::FillMethod::Radial360, 0, true, 0.25f, 5000}, FillCase{Image::FillMethod::Radial360, 2, false, 0.5f, 10000},
                      FillCase{Image::FillMethod::Radial360, 0, true, 0.125f, 1250},  // 45 degrees from the bottom: a triangle
                      FillCase{Image::FillMethod::Radial360, 1, false, 0.75f, 15000},
                      FillCase{Image::FillMethod::Radial180, 0, true, 0.5f, 10000}, FillCase{Image::FillMethod::Radial90, 0, true, 0.5f, 5000},
                      FillCase{Image::FillMethod::Radial90, 2, false, 1.0f, 20000}));

TEST_F(ImageMesh, HorizontalFillCutsTheTextureCoordinatesToo) {
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Horizontal);
    image->SetFillAmount(0.25f);
    auto q = Quads();
    ASSERT_EQ(q.size(), 1u);
    // A quarter of 200 is 50, counted from the left edge at -100. The texture is cut at the same
    // fraction, not squeezed into the narrower quad.
    EXPECT_FLOAT_EQ(q[0].v[2].position.x, -50.0f);
    EXPECT_FLOAT_EQ(q[0].v[2].uv.x, 0.25f);
}

TEST_F(ImageMesh, RadialFillFromTheRightCounterClockwiseCoversTheUpperRightFirst) {
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Radial360);
    image->SetFillOrigin(static_cast<int>(Image::Origin360::Right));
    image->SetFillClockwise(false);
    image->SetFillAmount(0.25f);
    for (const auto& q : Quads())
        for (const auto& v : q.v) {
            // A quarter turn from the right, counter-clockwise, ends pointing straight up, so no
            // vertex may lie left of or below the centre. The small margin allows for rounding.
            EXPECT_GE(v.position.x, -1e-3f);
            EXPECT_GE(v.position.y, -1e-3f);
        }
}

TEST_F(ImageMesh, PreserveAspectFitsTheSpriteInTheMiddle) {
    image->SetPreserveAspect(true);
    auto q = Quads();
    // The sprite is square, so the height of 100 limits it: it becomes 100 x 100, with 50 units
    // left free on both sides.
    EXPECT_EQ(q[0].v[0].position, (Vector2{-50, -50}));
    EXPECT_EQ(q[0].v[2].position, (Vector2{50, 50}));
}

TEST_F(ImageMesh, RawImageShowsItsUvRect) {
    auto raw = MakeRect("Raw", Ref<SceneObject>(&canvas->gameObject()), {64, 32})->AddComponent<RawImage>();
    raw->SetTexture(texture);
    raw->SetUvRect({0.5f, 0, 0.5f, 1});
    const DrawList& dl = canvas->drawList();
    // The fixture's own image is the first item; the raw image was created later and comes second.
    ASSERT_EQ(dl.items.size(), 2u);
    EXPECT_EQ(dl.items[1].texture, texture);
    // The rect is given as position and size, so u runs from 0.5 to 0.5 + 0.5 = 1, the right half
    // of the texture.
    EXPECT_FLOAT_EQ(dl.items[1].quads[0].v[0].uv.x, 0.5f);
    EXPECT_FLOAT_EQ(dl.items[1].quads[0].v[2].uv.x, 1.0f);
}

}  // namespace
