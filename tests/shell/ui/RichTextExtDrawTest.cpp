// RichTextExt on screen and under the finger: a paragraph with bold, italic, colour, size, an
// underline and an inline sprite drawn off-screen by the software renderer against an expected
// image (tests/shell/ui/golden, QB_UPDATE_GOLDEN=1 rewrites it); a tap on a link through the
// event system calls the script's listener once with the link's value and type; the script
// surface (Get, text, preferred sizes, errors as Lua errors).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/RichTextExt.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/LuaEval.h"

namespace {

using namespace engine;
using Framework::RichTextExt;

// The path starts at the source directory given by QB_SOURCE_DIR, so it does not depend on the
// directory the test is run from.
std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/shell/ui/golden/" + name + ".png"; }

// Packs red into the top byte and alpha into the lowest, so Rgba(240, 120, 20) gives 0xF07814FF.
// The casts come before the shifts because 240 << 24 does not fit a signed int. Channels are not
// masked: a value outside 0 to 255 would spill into its neighbours.
std::uint32_t Rgba(int r, int g, int b, int a = 255) {
    return (static_cast<std::uint32_t>(r) << 24) | (static_cast<std::uint32_t>(g) << 16) | (static_cast<std::uint32_t>(b) << 8) |
           static_cast<std::uint32_t>(a);
}

// A yellow star-ish disc with an orange rim on a transparent ground.
std::shared_ptr<Texture2D> StarArt() {
    auto t = std::make_shared<Texture2D>(32, 32, "star");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The centre of a 32 by 32 grid lies between pixels 15 and 16, hence 15.5. A corner is
            // about 21.9 away and stays transparent, distances above 12 and up to 15 form the rim,
            // and the rest is the disc.
            const float d = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
            t->SetPixel(x, y, d > 15.0f ? 0u : d > 12.0f ? Rgba(240, 120, 20) : Rgba(255, 220, 40));
        }
    return t;
}

TEST(RichTextExtDrawTest, AParagraphWithStylesAnUnderlineAndAnInlineSprite) {
    // Without the font the glyphs could not match the expected image, so the test skips before it
    // touches the global screen size.
    if (!Font::Fallback()->loaded()) GTEST_SKIP() << "the CJK font is not installed (fonts-wqy-microhei)";
    // The screen, the off-screen target and the background rect all share 320 by 120; change them
    // together, along with the expected image.
    Screen::SetResolution(320, 120);
    auto target = std::make_unique<OffscreenTarget>(320, 120);
    auto drawer = std::make_unique<FrameRenderer>(target->renderer());
    Canvas::ForceUpdateCanvases();
    Scene scene;
    auto canvas = scene.CreateUIObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto back = scene.CreateUIObject("Back", canvas);
    back->rectTransform()->SetSizeDelta({320, 120});
    back->AddComponent<Image>()->SetColor({0.97f, 0.95f, 0.88f, 1.0f});
    auto o = scene.CreateUIObject("Paragraph", canvas);
    o->rectTransform()->SetSizeDelta({300, 100});
    auto r = o->AddComponent<RichTextExt>();
    r->SetFontSize(20);
    // The name given here is what the quad tag's value attribute refers to in the markup below.
    r->SetSprite("star", Sprite::FromTexture(StarArt()));
    r->SetText("<b>Bold</b>&#32;<i>italic</i>&#32;<font color=\"#d02020\">red</font>&#32;<font size=\"30\">big</font>&#10;"
               "<u>underlined words</u>&#32;and a star <quad type=\"sprite\" value=\"star\" size=\"28\"/> here");
    drawer->DrawFrame();
    const qbtest::RgbaImage img{target->width(), target->height(), target->Pixels()};
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("rich_text_paragraph")));
    const auto stats = drawer->stats();
    // Counted apart from the picture: the one quad tag must reach the renderer as exactly one
    // inline image.
    EXPECT_EQ(stats.inlineImages, 1u);
    // The drawer was built on the target's renderer, so it has to go before the target does.
    drawer.reset();
    target.reset();
    scene.Clear();
    Screen::Reset();
}

class RichTextExtScriptTest : public ::testing::Test {
protected:
    // Time, Screen and Input are global state, so they are reset before use and again in TearDown.
    // The simulated clock steps by 1/64 s, which a double holds exactly.
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 64.0);
        Screen::Reset();
        Screen::SetResolution(640, 360);
        Input::Reset();
        auto canvasObject = scene.CreateUIObject("Canvas");
        canvasObject->AddComponent<Canvas>();
        canvasObject->AddComponent<GraphicRaycaster>();
        canvas = canvasObject;
        es = scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
        BindScene(lua);
        ui::BindUI(lua);
        Framework::BindUI(lua);
        // note() records a call as one comma-joined string, such as "link,apple,word". Counting
        // with select('#') keeps nil arguments visible as "nil", and the extra parentheses cut
        // select's results to a single value.
        lua.DoString(R"(
            calls = {}
            function note(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
                               calls[#calls + 1] = table.concat(t, ',') end
        )", "=setup");
        player.RunFrame();
    }
    void TearDown() override {
        scene.Clear();
        Input::Reset();
        Screen::Reset();
        Time::Reset();
    }
    // The global holds the object's Transform, not the object itself, which is why scripts go
    // through node.gameObject to reach other components.
    void SetGlobal(const char* name, const Ref<SceneObject>& o) {
        script::Push(lua.L(), Ref<Transform>(&o->transform()));
        lua_setglobal(lua.L(), name);
    }
    std::string Eval(const std::string& expr) { return testsupport::LuaEval(lua, expr); }

    LogCapture log;
    Scene scene;
    // The player refers to the scene, so it is declared after it. Members are destroyed in reverse
    // order, so the Lua state closes before the player and the scene go.
    Player player{scene};
    script::LuaState lua;
    Ref<SceneObject> canvas;
    Ref<EventSystem> es;
};

TEST_F(RichTextExtScriptTest, ATapOnALinkCallsTheScriptOnceWithItsValueAndType) {
    auto o = scene.CreateUIObject("Welcome", canvas);
    o->rectTransform()->SetSizeDelta({400, 60});
    SetGlobal("node", o);
    // onLink is declared with a colon and so expects holder as its first argument, which is what
    // the second argument of AddLinkListener supplies. Without it the values would shift by one
    // and the first tap would record "link,word,nil".
    lua.DoString(R"(
        local rich = Framework.RichTextExt.Get(node)
        rich.fontSize = 20
        rich.text = 'Tap <a type="word" value="apple">apple</a>&#32;or <a type="page" value="shop">the shop</a>'
        holder = {}
        function holder:onLink(value, type) note('link', value, type) end
        rich:AddLinkListener(holder.onLink, holder)
        rich:AddLinkListener(holder.onLink, holder)  -- the same again is ignored
        width = rich.preferredWidth
        same = Framework.RichTextExt.Get(node) == rich
    )", "=lesson");
    EXPECT_EQ(Eval("tostring(same)"), "true");
    // Nothing in C++ added the component, so finding it here shows that Get created it on the bare
    // object.
    auto rich = o->GetComponent<RichTextExt>();
    ASSERT_TRUE(rich);
    EXPECT_EQ(Eval("tostring(width > 0)"), "true");
    player.RunFrame();  // the canvas lays the text out
    // Where "apple" and "the shop" lie: the characters' pens from the layout, in the rect's
    // space, then on the screen (the canvas's centre is the screen's).
    auto screenOf = [&](int character) {
        // Each character owns four vertices, so character 6 starts at index 24 and its opposite
        // corners are 27 and 25; their midpoint is the middle of the glyph. Adding 320 and 180,
        // half of the 640 by 360 screen, works only while the object sits unmoved at the canvas's
        // centre.
        rich->BuildMesh();
        const auto& mesh = rich->mesh();
        const Vector2 bl = mesh[4 * static_cast<std::size_t>(character) + 3].position;
        const Vector2 tr = mesh[4 * static_cast<std::size_t>(character) + 1].position;
        return Vector2{320.0f + (bl.x + tr.x) / 2.0f, 180.0f + (bl.y + tr.y) / 2.0f};
    };
    // Indices count shown characters from zero, without tags and with &#32; as one: "Tap " is 0 to
    // 3, "apple" 4 to 8, the space 9, "or " 10 to 12 and "the shop" 13 to 20.
    const Vector2 onApple = screenOf(6);   // "Tap a|p|ple": the second p
    const Vector2 onShop = screenOf(18);   // "... or the s|h|op"
    const Vector2 between = screenOf(11);  // the "r" of "or", in no link
    es->PointerDown(0, onApple);
    es->PointerUp(0, onApple);
    player.RunFrame();
    es->PointerDown(0, between);
    es->PointerUp(0, between);
    player.RunFrame();
    es->PointerDown(0, onShop);
    es->PointerUp(0, onShop);
    player.RunFrame();
    // Three taps give two calls: the one between the links adds nothing, and the listener
    // registered twice runs once per tap, otherwise this would be 4.
    EXPECT_EQ(Eval("#calls"), "2");
    EXPECT_EQ(Eval("calls[1]"), "link,apple,word");
    EXPECT_EQ(Eval("calls[2]"), "link,shop,page");
    // The script's rich was local to its chunk, so the widget is fetched again. One removal is
    // enough although the listener was added twice.
    lua.DoString("Framework.RichTextExt.Get(node):RemoveLinkListener(holder.onLink, holder)", "=remove");
    es->PointerDown(0, onApple);
    es->PointerUp(0, onApple);
    player.RunFrame();
    EXPECT_EQ(Eval("#calls"), "2");
}

TEST_F(RichTextExtScriptTest, BadMarkupIsALuaErrorNamingTheWidget) {
    auto o = scene.CreateUIObject("Welcome", canvas);
    SetGlobal("node", o);
    lua.DoString("rich = Framework.RichTextExt.Get(node)", "=get");
    // A Lua chunk that must fail, and a fragment its error message must contain.
    struct Case {
        const char* code;
        const char* problem;
    };
    const Case cases[] = {
        {"rich.text = 'Tom & Jerry'", "not well formed"},
        {"rich.text = '<blink>hi</blink>'", "<blink> is not rich-text markup"},
        {"rich.text = '<a>x</a>'", "needs a type"},
        {"rich.text = '<quad type=\"s\" value=\"v\" size=\"x\"/>'", "is not a number"},
        {"rich.text = string.rep('a', 70000)", "bytes, more than"},
    };
    // The cases share one widget and their order matters: the check after the loop reads what the
    // last one, the 70000-byte text, left behind.
    for (const Case& c : cases) {
        try {
            lua.DoString(c.code, "=lesson");
            // Reached only when the assignment raised no error; the failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << c.code;
        } catch (const script::LuaError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("RichTextExt \"Welcome\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
            // The bound matters for the 70000-byte case: a message that quoted the whole text
            // would break it.
            EXPECT_LT(what.size(), 1500u);
        }
    }
    // The assignment raised an error and still changed the output: the 70000 bytes are cut to
    // 65536.
    EXPECT_EQ(Eval("rich.outputText == string.rep('a', 65536)"), "true") << "shown as it stands, cut";
    // Valid markup after the failures must be taken as usual, so an error does not leave the
    // widget stuck.
    lua.DoString("rich.text = '<b>fine</b>'", "=ok");
    EXPECT_EQ(Eval("rich.outputText"), "<b>fine</b>");
    EXPECT_EQ(Eval("rich.text"), "<b>fine</b>");
    lua.DoString("rich.text = nil", "=nil");
    EXPECT_EQ(Eval("rich.text == '' and rich.outputText == ''"), "true") << "nil is the empty text";
    // Set again because nil has just emptied the text, and the lookup below needs something to
    // read.
    lua.DoString("rich.text = '<b>fine</b>'", "=ok");
    // As an Engine.Text it is the same element.
    EXPECT_EQ(Eval("node.gameObject:GetComponent(Engine.Text).text"), "<b>fine</b>");
    // This object already carries an Image, and here Get must raise a Lua error, unlike on the
    // bare objects above.
    auto image = scene.CreateUIObject("Picture", canvas);
    image->AddComponent<Image>();
    SetGlobal("picture", image);
    EXPECT_THROW(lua.DoString("Framework.RichTextExt.Get(picture)", "=other"), script::LuaError);
}

}  // namespace
