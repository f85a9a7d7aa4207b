// The date picker as it looks on screen, drawn off-screen by the software renderer with the
// CJK fallback font and checked against an expected image (tests/shell/ui/golden,
// QB_UPDATE_GOLDEN=1 rewrites it): the default picker on 29 February 2024, its day wheel held
// a little way into a drag, so that the rows fade towards the wheels' edges and the masks cut
// the rows that stand across them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "shell/ui/DateTimePicker.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace engine;

std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/shell/ui/golden/" + name + ".png"; }

TEST(DateTimePickerImageTest, ThePickerOnALeapDayWithItsDayWheelMidDrag) {
    if (!Font::Fallback()->loaded()) GTEST_SKIP() << "the CJK font is not installed (fonts-wqy-microhei)";
    Time::Reset();
    Time::UseSimulatedClock(1.0 / 64.0);
    Screen::SetResolution(480, 260);
    {
        Scene scene;
        Player player(scene);
        player.SetTargetFrameRate(64);
        OffscreenTarget target(480, 260);
        FrameRenderer drawer(target.renderer());
        Canvas::ForceUpdateCanvases();
        auto canvas = scene.CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        auto back = scene.CreateUIObject("Back", canvas);
        back->rectTransform()->SetSizeDelta({480, 260});
        back->AddComponent<Image>()->SetColor({0.55f, 0.8f, 0.95f, 1.0f});
        auto picker = Framework::DateTimePicker::Create(Ref<Transform>(&canvas->transform()));
        picker->SetDate(2024, 2, 29);
        player.RunFrame();
        picker->unitDay->ScrollGrids(18.0f);
        drawer.DrawFrame();
        qbtest::RgbaImage img{target.width(), target.height(), target.Pixels()};
        EXPECT_TRUE(qbtest::MatchesImage(img, Golden("date_picker")));
        Tweens::KillAll();
    }
    Screen::Reset();
    Time::Reset();
}

}  // namespace
