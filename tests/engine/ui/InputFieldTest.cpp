// The text field: focus by tap, typing through text events (input methods included), whole
// characters removed by backspace, the limit, the caret's blink on the simulated clock, and the
// field seen from Lua.
#include <cstring>

#include "UIFixture.h"
#include "engine/core/Utf8.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/InputField.h"

namespace {

using namespace uitest;

// Drives a text field through a real frame loop by injecting taps, text, composition and key
// events, then reads back its text, focus, caret and events. Injected input waits until the player
// runs a frame, so the tests inject first, run frames, and then check. Listeners set up for the
// shared field write "changed:", "submit:" and "end:" lines into the fixture's log, which lets a
// test compare the exact order of events. Most tests call Focus() first, because text typed
// without a focused field is dropped. The last test does the same work from Lua, with C++ running
// the frames between script chunks.
class InputFields : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // One frame is 1/30 s of simulated time, so the blink can be counted in frames without
        // real waiting.
        Time::UseSimulatedClock(1.0 / 30);
        canvas = MakeCanvas();
        MakeEventSystem();
        field = InputField::Create(Ref<SceneObject>(&canvas->gameObject()), "名字");
        field->onValueChanged().AddListener(InputFieldEvent::Listener([this](std::string t) { log.push_back("changed:" + t); }));
        field->onSubmit().AddListener(InputFieldEvent::Listener([this](std::string t) { log.push_back("submit:" + t); }));
        field->onEndEdit().AddListener(InputFieldEvent::Listener([this](std::string t) { log.push_back("end:" + t); }));
    }
    // Taps the field in the middle of the screen and gives the tap three frames to become focus.
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
    // failure here does not stop the calling test.
    void Focus() {
        Input::Tap(Center());
        player.RunFrames(3);
        ASSERT_TRUE(field->isFocused());
    }
    Text& shown() { return *field->textComponent(); }
    Ref<Canvas> canvas;
    Ref<InputField> field;
    // Built from the scene of the base fixture, which exists before the members of this class do.
    Player player{scene};
};

TEST_F(InputFields, TypingChineseThroughAnInputMethodAndLatinKeys) {
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(field->placeholder()->enabled());
    Focus();
    EXPECT_TRUE(Input::textInputActive());

    // The input method composes pinyin, then settles on the characters.
    Input::InjectComposition("du");
    player.RunFrame();
    // Composed text is provisional: it is shown and hides the placeholder, but text() stays empty
    // and no change event is sent.
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->compositionString(), "du");
    EXPECT_EQ(shown().text(), "du");
    EXPECT_FALSE(field->placeholder()->enabled());
    Input::InjectComposition("du shu", 6);
    Input::InjectComposition("");
    Input::InjectText("读书");
    Input::InjectText(" ");
    Input::InjectText("o");
    Input::InjectText("k");
    // The whole queue is handled in this one frame, in the order it was injected.
    player.RunFrame();
    EXPECT_EQ(field->text(), "读书 ok");
    EXPECT_EQ(shown().text(), "读书 ok");
    EXPECT_EQ(field->compositionString(), "");
    // There is one event for each injected piece of text, not for each character: the two
    // characters of 读书 arrive together and report once.
    EXPECT_EQ(log, (std::vector<std::string>{"changed:读书", "changed:读书 ", "changed:读书 o", "changed:读书 ok"}));

    // Backspace takes whole characters: three bytes for 书.
    log.clear();
    // Five characters less four leaves 读, and each removal reports its own change although they
    // share a frame.
    for (int i = 0; i < 4; ++i) Input::InjectTextBackspace();
    player.RunFrame();
    EXPECT_EQ(field->text(), "读");
    EXPECT_EQ(log, (std::vector<std::string>{"changed:读书 o", "changed:读书 ", "changed:读书", "changed:读"}));
    Input::InjectTextBackspace();
    Input::InjectTextBackspace();  // on an empty text: nothing, no event
    player.RunFrame();
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->placeholder()->enabled());
    EXPECT_EQ(log.back(), "changed:");
    // Four changes from the first round and one from emptying the text; the second backspace added
    // none.
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(InputFields, BackspaceWhileComposingBelongsToTheInputMethod) {
    Focus();
    Input::InjectText("读");
    Input::InjectComposition("shu");
    Input::InjectTextBackspace();
    player.RunFrame();
    EXPECT_EQ(field->text(), "读");
    // The settled text is followed by the composition on screen, and the backspace has removed
    // nothing from either as the field holds them.
    EXPECT_EQ(shown().text(), "读shu");
}

TEST_F(InputFields, TextEventsAreCleanedBeforeTheyReachTheField) {
    struct Case {
        const char* name;
        std::string typed;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Invalid UTF-8 gives one replacement character per bad byte, not per sequence: the three
    // bytes of the surrogate become three. Control characters vanish without a replacement. Some
    // literals are split in two so that a hex escape does not swallow the letter after it, and
    // those holding a NUL need an explicit length, or the string would end there.
    const Case cases[] = {
        {"plain", "ok", "ok"},
        {"a stray continuation byte", "a\x80" "b", "a" + fffd + "b"},
        {"a cut sequence", "\xE8\xAF", fffd + fffd},
        {"an overlong slash", "\xC0\xAF", fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"control characters", std::string("a\tb\x1b" "c\x7f", 6) + "\xC2\x85", "abc"},
        {"a NUL inside", std::string("a\0b", 3), "ab"},
        {"four-byte characters", "\xF0\x9F\x90\xBC", "\xF0\x9F\x90\xBC"},
    };
    Focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetTextWithoutNotify("");
        // A fresh capture per case, so that a warning from an earlier case cannot satisfy the
        // check below.
        LogCapture logs;
        Input::InjectText(c.typed);
        player.RunFrame();
        EXPECT_EQ(field->text(), c.expected);
        EXPECT_TRUE(Utf8::IsValid(field->text()));
        // The warning must appear exactly when cleaning changed something; clean text stays
        // silent.
        EXPECT_EQ(logs.ContainsText("cleaned"), c.typed != c.expected);
    }
    // Text set from outside is cleaned the same way.
    field->SetText("x\xFFy");
    EXPECT_EQ(field->text(), "x" + fffd + "y");
}

TEST_F(InputFields, TheCharacterLimitCountsCharacters) {
    struct Case {
        int limit;
        std::vector<std::string> typed;
        std::string expected;
    };
    // A limit of 0 means no limit. Text that is too long is cut to fit rather than refused: with a
    // limit of 4, the five characters of "读书 ok" lose the k. A four-byte character counts as one.
    const Case cases[] = {
        {0, {"读书 ok"}, "读书 ok"},
        {4, {"读书 ok"}, "读书 o"},
        {2, {"读", "书", "写"}, "读书"},
        {1, {"\xF0\x9F\x90\xBC" "a"}, "\xF0\x9F\x90\xBC"},
    };
    Focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        field->SetCharacterLimit(0);
        field->SetTextWithoutNotify("");
        field->SetCharacterLimit(c.limit);
        for (const auto& t : c.typed) Input::InjectText(t);
        player.RunFrame();
        EXPECT_EQ(field->text(), c.expected);
    }
    // A shorter limit cuts what is there; setting the text is cut too.
    field->SetCharacterLimit(0);
    field->SetText("读书 ok");
    field->SetCharacterLimit(3);
    // The space counts as the third character.
    EXPECT_EQ(field->text(), "读书 ");
    field->SetText("abcdef");
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(InputFields, TheCaretBlinksOnTheSimulatedClock) {
    EXPECT_FALSE(field->caretVisible());
    // There is no caret object until the field is first focused.
    EXPECT_EQ(field->caret(), nullptr);
    Focus();
    ASSERT_NE(field->caret(), nullptr);
    // 0.85 blinks a second: shown for the first 0.588 s of each 1.176 s.
    std::vector<bool> seen;
    // 36 frames are 1.2 s, just over one full blink. The shown part is 0.588 s, or about 17.6
    // frames, and the bounds of 16 and 20 leave room for where the blink starts.
    for (int i = 0; i < 36; ++i) {
        player.RunFrame();
        seen.push_back(field->caret()->enabled());
        EXPECT_EQ(field->caretVisible(), field->caret()->enabled());
    }
    const int shownFrames = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    EXPECT_GE(shownFrames, 16);
    EXPECT_LE(shownFrames, 20);
    EXPECT_TRUE(seen.front());
    // The 21st frame is 0.7 s in, well inside the hidden half.
    EXPECT_FALSE(seen[20]);

    // Typing starts the blink again: the caret shows at once.
    while (field->caretVisible()) player.RunFrame();
    // The caret is hidden at this point, so seeing it in the next frame shows that typing
    // restarted the blink.
    Input::InjectText("a");
    player.RunFrame();
    EXPECT_TRUE(field->caretVisible());
    EXPECT_TRUE(field->caret()->enabled());

    // The caret sits after the text, and moves right as it grows.
    const float before = field->caretRect().x;
    Input::InjectText("读书");
    player.RunFrame();
    EXPECT_GT(field->caretRect().x, before + 30.0f);  // two characters of size 32
    EXPECT_GT(field->caretRect().height, 30.0f);

    // A rate of 0 leaves the caret shown instead of hiding it.
    field->SetCaretBlinkRate(0);
    player.RunFrames(40);
    EXPECT_TRUE(field->caretVisible());
    field->DeactivateInputField();
    player.RunFrame();
    EXPECT_FALSE(field->caretVisible());
    // The caret object outlives the editing; it is disabled, not destroyed.
    EXPECT_FALSE(field->caret()->enabled());
}

TEST_F(InputFields, ALongTextKeepsItsEndAndTheCaretInView) {
    Focus();
    const Rect inside = field->textComponent()->rectTransform()->rect();
    Input::InjectText("读书");
    player.RunFrame();
    EXPECT_EQ(shown().alignment(), TextAnchor::MiddleLeft);
    Input::InjectText("读书读书读书读书读书读书读书");  // 16 characters of 32 units: wider than 448
    player.RunFrame();
    EXPECT_EQ(shown().alignment(), TextAnchor::MiddleRight);
    // Once the text is right-aligned its end sits on the right edge, and the caret's centre with
    // it.
    EXPECT_NEAR(field->caretRect().center().x, inside.xMax(), 1.0f);
    // Twelve characters of 32 units take 384, which fits in 448 again, so the alignment goes back
    // to the left.
    for (int i = 0; i < 4; ++i) Input::InjectTextBackspace();
    player.RunFrame();
    EXPECT_EQ(shown().alignment(), TextAnchor::MiddleLeft);
    EXPECT_LT(field->caretRect().x, inside.xMax());
}

TEST_F(InputFields, TypedTagsAreShownAsTyped) {
    // Even when the field's text was set to read rich text, what is typed is drawn as it is.
    shown().SetSupportRichText(true);
    Focus();
    const std::string typed = "<b>Tom</b><size=90><color=red>&<quad size=30/>";
    Input::InjectText(typed);
    player.RunFrame();
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(shown().text(), typed);
    // The field has switched off the rich text that the test switched on above.
    EXPECT_FALSE(shown().supportRichText());
    TextRun run;
    shown().PopulateText(run, shown().rectTransform()->rect());
    std::u32string drawn;
    // Read as markup, the tags would make Tom bold, enlarge what follows and disappear from the
    // glyphs. Checking the style, size and code point of every glyph rules out all three.
    for (const PlacedGlyph& g : run.glyphs) {
        drawn.push_back(g.codepoint);
        EXPECT_EQ(g.style, FontStyle::Normal);
        EXPECT_EQ(g.pixelSize, shown().fontSize());
    }
    EXPECT_EQ(drawn, U"<b>Tom</b><size=90><color=red>&<quadsize=30/>");  // white space draws no glyph
}

TEST_F(InputFields, EnterSubmitsAndATapElsewhereEndsTheEditing) {
    Focus();
    Input::InjectText("Mia");
    Input::InjectTextSubmit();
    Input::InjectText("x");  // after the editing ended: not the field's
    player.RunFrame();
    EXPECT_EQ(field->text(), "Mia");
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(Input::textInputActive());
    // The submit is reported before the end of the editing, and the "x" queued behind it in the
    // same frame leaves no trace.
    EXPECT_EQ(log, (std::vector<std::string>{"changed:Mia", "submit:Mia", "end:Mia"}));

    // Focus again, then a tap outside the field ends the editing without a submit.
    log.clear();
    Focus();
    Input::Tap(Center({0, 300}));
    player.RunFrames(2);
    EXPECT_FALSE(field->isFocused());
    // "Mia" was kept from the first editing, and ending without typing reports no change.
    EXPECT_EQ(log, (std::vector<std::string>{"end:Mia"}));

    // A second field takes the focus from the first.
    log.clear();
    Focus();
    auto other = InputField::Create(Ref<SceneObject>(&canvas->gameObject()));
    // Both fields are created in the same place, so the second is moved away to let a tap reach it
    // alone.
    other->gameObject().rectTransform()->SetAnchoredPosition({0, -200});
    Input::Tap(Center({0, -200}));
    player.RunFrames(3);
    EXPECT_TRUE(other->isFocused());
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(log, (std::vector<std::string>{"end:Mia"}));
    // Handing the focus over must not leave text input off: the first field's end comes with the
    // second field's start.
    EXPECT_TRUE(Input::textInputActive());

    // Destroying the focused field switches the text input off.
    Scene::Destroy(Ref<SceneObject>(&other->gameObject()));
    // Scene::Destroy takes effect as the frame runs, unlike DestroyImmediate, so the checks need
    // this frame.
    player.RunFrame();
    EXPECT_FALSE(Input::textInputActive());
    EXPECT_EQ(InputField::focused(), nullptr);
}

TEST_F(InputFields, WhatWasTypedBeforeTheFocusIsNotTaken) {
    Input::InjectText("early");
    player.RunFrame();
    EXPECT_EQ(field->text(), "");
    // A field that is not interactable ignores the tap that would otherwise focus it.
    field->SetInteractable(false);
    Input::Tap(Center());
    player.RunFrames(3);
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFields, AFieldWithoutATextWarnsOnceAndStillTakesText) {
    LogCapture logs;
    // The image gives the bare object something for the tap to hit.
    auto bare = MakeImage("Bare", Ref<SceneObject>(&canvas->gameObject()), {300, 60}, {0, 250});
    auto f = bare->gameObject().AddComponent<InputField>();
    player.RunFrame();
    EXPECT_TRUE(logs.ContainsText("InputField \"Canvas/Bare\": no Text to show the text in"));
    Input::Tap(Center({0, 250}));
    player.RunFrames(3);
    ASSERT_TRUE(f->isFocused());
    Input::InjectText("读书");
    player.RunFrame();
    EXPECT_EQ(f->text(), "读书");
    // Without a Text there is nothing to place a caret against, so none is made even while
    // focused.
    EXPECT_EQ(f->caret(), nullptr);
}

TEST_F(InputFields, ScriptsCreateAFieldTypeIntoItAndListen) {
    script::LuaState lua;
    BindScene(lua);
    ui::BindUI(lua);
    script::Push(lua.L(), Ref<SceneObject>(&canvas->gameObject()));
    lua_setglobal(lua.L(), "canvas");
    // The tap goes to (960, 740): the middle of the screen is (960, 540) and the field was moved
    // up by 200. Globals such as field and events last from one chunk to the next.
    lua.DoString(R"lua(
        events = {}
        field = Engine.InputField.Create(canvas.transform, "孩子的名字")
        field.gameObject.transform.anchoredPosition = Engine.Vector2(0, 200)
        field.characterLimit = 12
        field.onValueChanged:AddListener(function(text) events[#events + 1] = "changed:" .. text end)
        field.onSubmit:AddListener(function(text) events[#events + 1] = "submit:" .. text end)
        assert(field.placeholder.text == "孩子的名字")
        assert(not field.isFocused)
        Engine.Input.Tap(960, 740)
    )lua");
    player.RunFrames(3);
    // The settled text ends the composition, so the backspace after it belongs to the field and
    // takes the k from "读书 ok".
    lua.DoString(R"lua(
        assert(field.isFocused, "the tap focuses the field")
        assert(Engine.InputField.focused == field)
        assert(Engine.Input.textInputActive)
        Engine.Input.InjectComposition("du")
        Engine.Input.InjectText("读书")
        Engine.Input.InjectText(" ok")
        Engine.Input.InjectTextKey("backspace")
    )lua");
    player.RunFrame();
    lua.DoString(R"lua(
        assert(field.text == "读书 o", field.text)
        Engine.Input.InjectTextKey("return")
    )lua");
    player.RunFrame();
    // Four events so far, and the assignment of "Mia" makes the fifth. SetTextWithoutNotify must
    // leave the count at five while still updating the visible text.
    lua.DoString(R"lua(
        assert(not field.isFocused)
        local want = {"changed:读书", "changed:读书 ok", "changed:读书 o", "submit:读书 o"}
        assert(#events == #want, table.concat(events, ","))
        for i, e in ipairs(want) do assert(events[i] == e, e) end
        field.text = "Mia"
        assert(events[#events] == "changed:Mia")
        field:SetTextWithoutNotify("Ann")
        assert(field.text == "Ann" and field.textComponent.text == "Ann" and #events == 5)
        local ok, err = pcall(Engine.Input.InjectTextKey, "tab")
        assert(not ok and tostring(err):find("InjectTextKey"), tostring(err))
        -- A listener that fails is logged; the others and the typing go on.
        field.onValueChanged:AddListener(function(text) error("a listener fails on " .. text) end)
        field.onValueChanged:AddListener(function(text) events[#events + 1] = "after:" .. text end)
        field:ActivateInputField()
        Engine.Input.InjectText("!")
        local go = Engine.GameObject("Plain")
        assert(Engine.InputField.Get(go.transform) == Engine.InputField.Get(go.transform))
    )lua");
    // The "!" is still queued when the chunk returns, so the failing listener runs in the frames
    // below and this capture sees its error.
    LogCapture logs;
    player.RunFrames(2);
    ASSERT_NE(InputField::focused(), nullptr);
    EXPECT_EQ(InputField::focused()->text(), "Ann!");
    EXPECT_TRUE(logs.ContainsText("a listener fails on Ann!"));
    lua.DoString(R"lua(assert(events[#events] == "after:Ann!", events[#events]))lua");
}

}  // namespace
