// The renderer's blur pass and blits, and screen captures into textures.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/BlurPass.h"
#include "engine/render/Graphics.h"
#include "engine/render/OffscreenPresenter.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"

namespace {

using namespace engine;

const std::vector<float> kGauss{0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};

std::shared_ptr<Texture2D> Filled(int w, int h, std::uint32_t rgba) {
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, rgba);
    return t;
}

int Red(const Texture2D& t, int x, int y) { return static_cast<int>(t.GetPixel(x, y) >> 24); }

TEST(BlurPass, TheWeightsBecomeWhole256thsThatKeepAFlatAreaFlat) {
    BlurPass pass(kGauss);
    struct Case {
        float length;
        std::vector<BlurPass::Tap> taps;
    };
    const std::vector<Case> cases = {
        {2.0f, {{-8, 4}, {-6, 14}, {-4, 31}, {-2, 50}, {0, 58}, {2, 50}, {4, 31}, {6, 14}, {8, 4}}},
        {1.0f, {{-4, 4}, {-3, 14}, {-2, 31}, {-1, 50}, {0, 58}, {1, 50}, {2, 31}, {3, 14}, {4, 4}}},
        {0.0f, {{0, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto taps = pass.Taps(c.length);
        ASSERT_EQ(taps.size(), c.taps.size());
        for (std::size_t i = 0; i < taps.size(); ++i) {
            EXPECT_EQ(taps[i].offset, c.taps[i].offset);
            EXPECT_EQ(taps[i].weight, c.taps[i].weight);
        }
    }
    // A tap between texels is shared by both; the total stays 256.
    const auto half = pass.Taps(1.5f);
    EXPECT_EQ(std::accumulate(half.begin(), half.end(), 0u, [](std::uint32_t s, const BlurPass::Tap& t) { return s + t.weight; }),
              256u);
    EXPECT_EQ(half.front().offset, -6);
    // A flat colour is exactly itself after any number of passes.
    auto a = Filled(23, 17, 0x3C8AD2F0u);
    auto b = std::make_shared<Texture2D>(23, 17);
    for (int i = 0; i < 3; ++i) {
        pass.Run(*a, *b, 2.0f, 0.0f);
        pass.Run(*b, *a, 0.0f, 2.0f);
    }
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(a->GetPixel(x, y), 0x3C8AD2F0u);
    EXPECT_THROW(BlurPass(std::vector<float>{}), ArgumentError);
    EXPECT_THROW(BlurPass(std::vector<float>{0.0f, 0.0f}), ArgumentError);
    EXPECT_THROW(BlurPass(std::vector<float>{1.0f, -0.5f}), ArgumentError);
    EXPECT_THROW(pass.Run(*a, *Filled(3, 3, 0), 1, 0), ArgumentError);
}

TEST(BlurPass, AnImpulseSpreadsAlongTheDirectionOnly) {
    BlurPass pass(kGauss);
    auto src = Filled(41, 9, 0x000000FFu);
    src->SetPixel(20, 4, 0xFFFFFFFFu);
    auto dst = std::make_shared<Texture2D>(41, 9);
    pass.Run(*src, *dst, 2.0f, 0.0f);
    // 255 x weight / 256, rounded: at 0, +-2, +-4, +-6, +-8 and nothing in between.
    const int expect[] = {58, 0, 50, 0, 31, 0, 14, 0, 4};
    for (int d = 0; d <= 8; ++d) {
        const int want = (255 * expect[d] + 128) >> 8;
        EXPECT_EQ(Red(*dst, 20 + d, 4), want) << d;
        EXPECT_EQ(Red(*dst, 20 - d, 4), want) << -d;
    }
    EXPECT_EQ(Red(*dst, 20, 3), 0);  // nothing across
    EXPECT_EQ(dst->GetPixel(20, 4) & 0xFFu, 0xFFu);  // alpha of an opaque image stays
    // Along y the same, and edges read the border texel.
    auto col = std::make_shared<Texture2D>(3, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 3; ++x) col->SetPixel(x, y, y < 10 ? 0xFF0000FFu : 0x000000FFu);
    auto out = std::make_shared<Texture2D>(3, 20);
    pass.Run(*col, *out, 0.0f, 1.0f);
    EXPECT_EQ(Red(*out, 1, 0), 255);   // the top edge sees only red above it
    EXPECT_EQ(Red(*out, 1, 19), 0);
    EXPECT_GT(Red(*out, 1, 9), Red(*out, 1, 10));
    EXPECT_GT(Red(*out, 1, 10), 0);
    EXPECT_LT(Red(*out, 1, 9), 255);
}

TEST(Graphics, BlitShrinksByAveragingAndRunsTheShadersBlur) {
    // 8 x 4 into 2 x 1: each destination texel the average of a 4 x 4 block.
    auto src = std::make_shared<Texture2D>(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src->SetPixel(x, y, x < 4 ? (y % 2 ? 0xFF0000FFu : 0x000000FFu) : 0x00FF00FFu);
    auto small = std::make_shared<Texture2D>(2, 1);
    Graphics::Blit(*src, *small);
    EXPECT_EQ(small->GetPixel(0, 0), 0x800000FFu);
    EXPECT_EQ(small->GetPixel(1, 0), 0x00FF00FFu);
    EXPECT_THROW(Graphics::Blit(*src, *src), ArgumentError);
    // By a factor that is not whole (6 into 4): the texels each destination texel covers.
    auto row = std::make_shared<Texture2D>(6, 1);
    for (int x = 0; x < 6; ++x) row->SetPixel(x, 0, (static_cast<std::uint32_t>(x * 40) << 24) | 0xFFu);
    auto four = std::make_shared<Texture2D>(4, 1);
    Graphics::Blit(*row, *four);
    EXPECT_EQ(Red(*four, 0, 0), 0);    // texel 0
    EXPECT_EQ(Red(*four, 1, 0), 60);   // texels 1 and 2
    EXPECT_EQ(Red(*four, 2, 0), 120);  // texel 3
    EXPECT_EQ(Red(*four, 3, 0), 180);  // texels 4 and 5

    auto shader = std::make_shared<Shader>(
        "Test/Blur", R"({"name": "Test/Blur", "passes": [{"program": "SeparableBlur", "direction": "_Dir", "weights": [0.5, 0.25]}]})");
    Material material("blur", shader);
    material.SetVector("_Dir", 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(material.GetColor("_Dir"), (Color{1.0f, 0.0f, 0.0f, 0.0f}));
    auto line = Filled(5, 1, 0x000000FFu);
    line->SetPixel(2, 0, 0xFFFFFFFFu);
    auto blurred = std::make_shared<Texture2D>(5, 1);
    Graphics::Blit(*line, *blurred, material);
    EXPECT_EQ(Red(*blurred, 1, 0), 64);
    EXPECT_EQ(Red(*blurred, 2, 0), 128);
    EXPECT_EQ(Red(*blurred, 0, 0), 0);

    // A shader without a pass the renderer knows copies, and says so once a process (a name
    // of its own at every run of the test, which may be repeated in one process).
    static int run = 0;
    const std::string name = "Test/Plain" + std::to_string(++run);
    LogCapture log;
    Material plain("plain", std::make_shared<Shader>(name, "Shader \"" + name + "\" { }"));
    Graphics::Blit(*line, *blurred, plain);
    Graphics::Blit(*line, *blurred, plain);
    EXPECT_EQ(blurred->GetPixel(2, 0), 0xFFFFFFFFu);
    int warned = 0;
    for (const auto& l : log.Lines()) warned += l.text.find(name) != std::string::npos;
    EXPECT_EQ(warned, 1);
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        Time::UseSimulatedClock(1.0 / 30.0);
        ScreenCapture::Reset();
        Screen::SetResolution(64, 32);
    }
    void TearDown() override {
        scene.Clear();
        ScreenCapture::Reset();
        Screen::Reset();
        Time::Reset();
    }
    Scene scene;
    Player player{scene};
};

TEST_F(Capture, ACaptureIntoATextureIsFilledByTheNextDrawnFrame) {
    auto canvas = scene.CreateUIObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto half = scene.CreateUIObject("Half", canvas);
    half->rectTransform()->SetSizeDelta({32, 32});
    half->rectTransform()->SetAnchoredPosition({-16, 0});
    half->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    OffscreenPresenter presenter(player);  // draws only the frames that capture
    auto shot = ScreenCapture::CaptureToTexture();
    EXPECT_TRUE(ScreenCapture::HasPending());
    EXPECT_FALSE(shot->IsDone());
    player.RunFrame();
    ASSERT_TRUE(shot->IsDone());
    ASSERT_TRUE(shot->texture());
    EXPECT_EQ(shot->texture()->width(), 64);
    EXPECT_EQ(shot->texture()->GetPixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(shot->texture()->GetPixel(60, 5), 0x000000FFu);
    EXPECT_EQ(presenter.framesDrawn(), 1);
    EXPECT_FALSE(ScreenCapture::HasPending());
}

TEST_F(Capture, ACaptureNobodyDrawsYieldsNothing) {
    auto shot = ScreenCapture::CaptureToTexture();
    player.RunFrame();  // the frame ends undrawn
    EXPECT_FALSE(shot->IsDone());
    player.RunFrame();  // the next one begins: nothing came
    EXPECT_TRUE(shot->IsDone());
    EXPECT_FALSE(shot->texture());
    EXPECT_FALSE(ScreenCapture::HasPending());
}

}  // namespace
