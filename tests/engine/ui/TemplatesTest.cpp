// The demo's object templates instantiate with real UI components.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "UIFixture.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UITemplates.h"

namespace {

using namespace uitest;

// Loads object templates, from the demo's content folder or from inline JSON, instantiates them
// under a canvas and checks the components that come out. Referenced assets are decoded and handed
// to the template before it is instantiated, since the components take their sprites and fonts
// from them. The helper below reads a file whole as bytes and returns an empty string when it
// cannot be opened, which the font test uses to skip itself. Some tests go on to use the result,
// by tapping a button or typing into a field.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A template of the demo content with its references decoded from the content folder.
std::shared_ptr<ObjectTemplate> DemoTemplate(const std::string& assetPath) {
    // QB_SOURCE_DIR comes from the build, so the tests find the content whatever directory they
    // run in.
    std::filesystem::path content = std::filesystem::path(QB_SOURCE_DIR) / "demo/content";
    auto tpl = ObjectTemplate::Parse(ReadFile(content / assetPath), assetPath);
    for (const auto& ref : tpl->ReferencedAssetPaths()) {
        std::string data = ReadFile(content / ref);
        Bytes bytes(data.begin(), data.end());
        auto kind = AssetKindFromPath(ref);
        // Skeletal assets are not decoded here; such a reference stays unset in the template.
        if (kind == AssetKind::Skeletal) continue;
        tpl->SetReference(ref, AssetDecoder::Decode(kind, ref, bytes));
    }
    return tpl;
}

class Templates : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Registers the UI component types before a test instantiates a template that names them.
        ui::RegisterTemplateComponents();
        canvas = MakeCanvas();
    }
    Ref<Canvas> canvas;
};

TEST_F(Templates, LoadingScreenHasItsImagesTextsAndFilledBar) {
    // Captures from before the parsing, so that messages from parsing, decoding and instantiating
    // are all checked below.
    LogCapture captured;
    auto tpl = DemoTemplate("Assets/Tovik/Res/Open/Open.prefab");
    auto open = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    auto bar = open->Find("Img_Progress")->GetComponent<Image>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->type(), Image::Type::Filled);
    EXPECT_EQ(bar->fillMethod(), Image::FillMethod::Horizontal);
    EXPECT_EQ(bar->fillAmount(), 0.0f);
    ASSERT_TRUE(bar->sprite());
    EXPECT_GT(bar->sprite()->texture()->width(), 0);
    auto percent = open->Find("Txt_Progress")->GetComponent<Text>();
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->text(), "0%");
    EXPECT_EQ(percent->fontSize(), 24);
    EXPECT_TRUE(open->Find("UpdateProgress/Layout/Txt_Speed")->GetComponent<Text>());
    EXPECT_TRUE(open->GetComponent<Image>());
    for (const auto& line : captured.Lines()) EXPECT_EQ(line.text.find("Image"), std::string::npos) << line.text;

    // The bar fills as the splash view sets it.
    bar->gameObject().SetActive(true);
    const auto& before = canvas->drawList();
    // The count is copied because "before" is a reference to the canvas's list, and the next
    // drawList() call may rebuild it in place.
    std::size_t items = before.items.size();
    bar->SetFillAmount(0.5f);
    // A bar filled to 0 puts nothing in the draw list; at one half it adds one item.
    EXPECT_EQ(canvas->drawList().items.size(), items + 1);
}

TEST_F(Templates, SelectDialogHasTwoButtonsWithLabels) {
    auto tpl = DemoTemplate("Assets/Tovik/Res/View/System/SelectView.prefab");
    auto view = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    for (const char* path : {"Dialog/Btn_Confirm", "Dialog/Btn_Cancel"}) {
        auto btn = view->Find(path);
        ASSERT_TRUE(btn) << path;
        EXPECT_TRUE(btn->GetComponent<Button>()) << path;
        // The button's target graphic is the image on its own object.
        EXPECT_EQ(btn->GetComponent<Button>()->targetGraphic(), btn->GetComponent<Image>().Get());
    }
    EXPECT_EQ(view->Find("Dialog/Btn_Confirm/Text")->GetComponent<Text>()->text(), "确定");
    EXPECT_EQ(view->Find("Dialog/Txt_Title")->GetComponent<Text>()->text(), "提示");
    EXPECT_TRUE(view->Find("Dialog")->GetComponent<Image>()->material());

    // A tap on the confirm button clicks it.
    auto es = MakeEventSystem();
    int clicks = 0;
    view->Find("Dialog/Btn_Confirm")->GetComponent<Button>()->onClick().AddListener(Delegate<void()>([&] { ++clicks; }));
    // A click takes a press and a release on the same button; the point is the middle of the
    // screen moved by the button's offset.
    es->PointerDown(0, Center({130, -120}));
    es->PointerUp(0, Center({130, -120}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Templates, TheNameFieldTakesItsTextAndPlaceholderFromItsChildren) {
    LogCapture captured;
    Time::UseSimulatedClock(1.0 / 30);
    // The fixture has no player, and the tap and the typing below need frames to be handled.
    Player player(scene);
    scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
    auto tpl = DemoTemplate("Assets/Tovik/Res/UI/Widgets/NameField.prefab");
    auto root = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    auto field = root->GetComponent<InputField>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->characterLimit(), 12);
    Input::Tap(Center());
    player.RunFrames(3);
    ASSERT_TRUE(field->isFocused());
    // The field finds its text and placeholder among the template's own children, so the tests
    // compare object identity rather than content.
    EXPECT_EQ(field->textComponent(), root->Find("Text")->GetComponent<Text>().Get());
    EXPECT_EQ(field->placeholder(), root->Find("Placeholder")->GetComponent<Graphic>().Get());
    EXPECT_TRUE(field->placeholder()->enabled());
    // Thirteen characters against a limit of twelve: the last one, 书, is cut.
    Input::InjectText("小明和他的好朋友们一起读书");
    player.RunFrame();
    EXPECT_EQ(field->text(), "小明和他的好朋友们一起读");  // twelve characters
    EXPECT_EQ(root->Find("Text")->GetComponent<Text>()->text(), field->text());
    EXPECT_FALSE(field->placeholder()->enabled());
    EXPECT_FALSE(captured.ContainsText("InputField")) << "no warning";
}

// A bad setting is reported in the log by name and instantiation goes on: the wrong font size of
// the Text does not keep the wrong fill method of the Image from being reported too.
TEST_F(Templates, BadSettingsAreNamed) {
    auto tpl = ObjectTemplate::Parse(R"({"version": 1, "root": {"name": "R", "rect": {},
        "components": [{"type": "Text", "fontSize": "big"}, {"type": "Image", "fillMethod": "Spiral"}]}})",
                                     "bad");
    // The capture starts after the parsing, so both messages must come from Instantiate.
    LogCapture captured;
    auto r = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    EXPECT_TRUE(captured.ContainsText("\"fontSize\" must be a whole number"));
    EXPECT_TRUE(captured.ContainsText("\"fillMethod\" must be one of Horizontal"));
}

}  // namespace

namespace {

using namespace uitest;

// Texts that name the same font asset share one font: the bytes are opened once, not once per
// text and instance.
TEST_F(Templates, TextsOfOneFontAssetShareTheFont) {
    // A real font is needed because the test checks that the shared font has loaded; a machine
    // without one skips the test.
    std::string data = ReadFile(Font::kFallbackPath);
    if (data.empty()) GTEST_SKIP() << "no system font at " << Font::kFallbackPath;
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Card", "rect": {}, "children": [
        {"name": "A", "rect": {}, "components": [{"type": "Text", "text": "人", "font": {"asset": "Fonts/ui.bytes"}}]},
        {"name": "B", "rect": {}, "components": [{"type": "Text", "text": "口", "font": {"asset": "Fonts/ui.bytes"}}]}]}})",
                                     "Card.prefab");
    auto fontAsset = AssetDecoder::Decode(AssetKind::Bytes, "Fonts/ui.bytes", Bytes(data.begin(), data.end()));
    // Both texts name this path and so receive the same decoded asset.
    tpl->SetReference("Fonts/ui.bytes", fontAsset);
    auto first = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    // A second instance of the same template, to show that sharing reaches across instances as
    // well as across the texts within one.
    auto second = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    auto font = first->Find("A")->GetComponent<Text>()->fontSetting();
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->loaded()) << font->error();
    // These compare the font objects themselves, so two equal but separately opened fonts would
    // fail.
    EXPECT_EQ(first->Find("B")->GetComponent<Text>()->fontSetting(), font);
    EXPECT_EQ(second->Find("A")->GetComponent<Text>()->fontSetting(), font);

    // Another asset of the same bytes is another font.
    auto other = ObjectTemplate::Parse(R"({"root": {"name": "Other", "rect": {},
        "components": [{"type": "Text", "text": "日", "font": {"asset": "Fonts/ui.bytes"}}]}})", "Other.prefab");
    // The path and the bytes are the same as before, but decoding again makes a new asset object.
    // The font follows that object, not its path or content, so the two templates do not share
    // one.
    other->SetReference("Fonts/ui.bytes", AssetDecoder::Decode(AssetKind::Bytes, "Fonts/ui.bytes", Bytes(data.begin(), data.end())));
    auto third = other->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    EXPECT_NE(third->GetComponent<Text>()->fontSetting(), font);
}

}  // namespace
