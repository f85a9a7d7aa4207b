// Texts laid out with the real font (FreeType through SDL2_ttf, WenQuanYi Micro Hei), Chinese
// included; wrapping, alignment, best fit, rich text, and the fallback for a bad font.
#include <SDL2/SDL_ttf.h>

#include <filesystem>
#include <fstream>

#include "UIFixture.h"
#include "engine/log/Log.h"
#include "engine/ui/Font.h"

namespace {

using namespace uitest;

// Each test gets one 400 x 200 label at font size 30 under a fresh canvas. A test changes the
// label through its setters and reads the outcome through Layout(), so the settings it doesn't
// touch keep the component's own defaults.
class TextLayout : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test measures
        // against a font that isn't there.
        ASSERT_TRUE(Font::Fallback()->loaded()) << Font::Fallback()->error();
        canvas = MakeCanvas();
        text = MakeRect("Label", Ref<SceneObject>(&canvas->gameObject()), {400, 200})->AddComponent<Text>();
        text->SetFontSize(30);
    }
    // Uses the rectangle as it is at the moment of the call, so a call after SetSizeDelta or a
    // text setter sees the change. It returns a reference, and the tests read what they need from
    // it before changing the label again.
    const Text::Layout& Layout() { return text->LayoutIn(text->rectTransform()->rect()); }
    // Width of a UTF-8 text as SDL2_ttf measures it on one line.
    static int TtfWidth(const char* utf8, int size) {
        int w = 0, h = 0;
        TTF_SizeUTF8(Font::Fallback()->Handle(size), utf8, &w, &h);
        return w;
    }
    Ref<Canvas> canvas;
    Ref<Text> text;
};

TEST_F(TextLayout, MeasuresLatinAndChineseWithTheRealFont) {
    // SDL2_ttf reports whole pixels while preferredWidth is a float, hence the tolerance of one
    // pixel. The strings cover Latin, Chinese and a mix of both on one line.
    for (const char* s : {"Hello, reader", "你好，小朋友", "Res: v1.0.2 资源"}) {
        text->SetText(s);
        EXPECT_NEAR(text->preferredWidth(), TtfWidth(s, 30), 1.0f) << s;
    }
    text->SetText("确定");
    const auto& l = Layout();
    ASSERT_EQ(l.glyphs.size(), 2u);
    // U+786E is the first of the two characters, so glyphs come in text order.
    EXPECT_EQ(l.glyphs[0].codepoint, 0x786Eu);
    EXPECT_EQ(l.glyphs[0].font, Font::Fallback().get());
    // Every Chinese glyph has a real box from the font.
    for (const auto& g : l.glyphs) EXPECT_GT(g.box[2].x - g.box[0].x, 10.0f);
}

TEST_F(TextLayout, WrapsChineseBetweenCharactersButNotBeforeClosingPunctuation) {
    text->rectTransform()->SetSizeDelta({95, 400});  // three characters of 30 fit
    text->SetText("一二三，四五六七");
    const auto& l = Layout();
    // Eight characters give 2 + 3 + 3. "一二三" would fill 90 of the 95 units and push the comma to a
    // new line, so 三 moves down with it, leaving "一二", "三，四" and "五六七".
    ASSERT_EQ(l.lineCount, 3);
    // "一二" then "三，" (the comma never starts a line), then the rest wraps again.
    float firstBaseline = l.glyphs[0].origin.y;
    EXPECT_EQ(l.glyphs[1].origin.y, firstBaseline);
    // y grows upwards here, so a later line has a smaller baseline.
    EXPECT_LT(l.glyphs[2].origin.y, firstBaseline);
    EXPECT_EQ(l.glyphs[3].codepoint, U'，');
    EXPECT_EQ(l.glyphs[3].origin.y, l.glyphs[2].origin.y);
}

TEST_F(TextLayout, WrapsLatinAtSpacesAndKeepsNewlines) {
    // The box takes "read a" with 2 units to spare but not "book", so the text breaks once at the
    // space and once at the newline: three lines.
    text->rectTransform()->SetSizeDelta({TtfWidth("read a", 30) + 2.0f, 400});
    text->SetText("read a book\nnow");
    const auto& l = Layout();
    EXPECT_EQ(l.lineCount, 3);
    float wrapped = text->preferredHeight();
    text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    // With overflow the edge no longer breaks lines and just the newline is left: "read a book"
    // and "now".
    EXPECT_EQ(Layout().lineCount, 2);
    EXPECT_LT(text->preferredHeight(), wrapped);
    // The preferred sizes follow the rectangle and the text.
    text->SetHorizontalOverflow(HorizontalWrapMode::Wrap);
    // Wrapping is on again, but nothing reaches an edge 4000 units away, so the height must drop
    // just as it did with overflow.
    text->rectTransform()->SetSizeDelta({4000, 400});
    EXPECT_LT(text->preferredHeight(), wrapped);
    float width = text->preferredWidth();
    // Without the newline both parts stand on one line, which must be wider than "read a book" was
    // alone.
    text->SetText("read a book, now");
    EXPECT_GT(text->preferredWidth(), width);
}

TEST_F(TextLayout, AlignmentPlacesTheBlockInTheRectangle) {
    text->SetText("中");
    text->SetAlignment(TextAnchor::UpperLeft);
    Rect r = text->rectTransform()->rect();
    // The block has to touch the edges named by the anchor. As y points up, upper means yMax and
    // lower means yMin.
    EXPECT_NEAR(Layout().bounds.xMin(), r.xMin(), 0.01f);
    EXPECT_NEAR(Layout().bounds.yMax(), r.yMax(), 0.01f);
    text->SetAlignment(TextAnchor::MiddleCenter);
    EXPECT_NEAR(Layout().bounds.center().x, r.center().x, 0.5f);
    EXPECT_NEAR(Layout().bounds.center().y, r.center().y, 0.5f);
    text->SetAlignment(TextAnchor::LowerRight);
    EXPECT_NEAR(Layout().bounds.xMax(), r.xMax(), 0.01f);
    EXPECT_NEAR(Layout().bounds.yMin(), r.yMin(), 0.01f);
}

TEST_F(TextLayout, TruncatesLinesThatDoNotFitUnlessOverflowing) {
    text->rectTransform()->SetSizeDelta({400, 70});
    text->SetText("一\n二\n三\n四");
    // totalLineCount counts the lines before truncation and lineCount those that are kept. How
    // many fit in 70 units depends on the font's line height, so the test asks for one to three
    // instead of a fixed number.
    EXPECT_EQ(Layout().totalLineCount, 4);
    int shown = Layout().lineCount;
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, 4);
    text->SetVerticalOverflow(VerticalWrapMode::Overflow);
    EXPECT_EQ(Layout().lineCount, 4);
    text->SetLineSpacing(2.0f);
    // Four lines have three steps between them. At double spacing and at least 30 units a line
    // these alone come to 3 x 2 x 30 = 180, before the height of a line itself is added.
    EXPECT_GT(Layout().bounds.height, 6 * 30.0f);
}

TEST_F(TextLayout, BestFitPicksTheLargestSizeThatFits) {
    text->rectTransform()->SetSizeDelta({200, 40});
    text->SetText("初始化底层模块中...");
    text->SetResizeTextForBestFit(true);
    text->SetResizeTextMinSize(8);
    text->SetResizeTextMaxSize(60);
    const auto& l = Layout();
    int size = l.fontSizeUsed;
    // At size 30 the eight Chinese characters need 240 units, more than the 200 available, and a
    // second line would need more than the 40 units of height. The size therefore has to shrink.
    EXPECT_LT(size, 30);
    EXPECT_GE(size, 8);
    EXPECT_EQ(l.totalLineCount, l.lineCount);
    // One size up does not fit.
    text->SetResizeTextMaxSize(size + 1);
    // With minimum and maximum equal there is one candidate left, so best fit can't retreat to a
    // smaller size and some line has to be dropped. This shows that the size found before was the
    // largest.
    text->SetResizeTextMinSize(size + 1);
    EXPECT_LT(Layout().lineCount, Layout().totalLineCount);
}

TEST_F(TextLayout, RichTextColoursSizesAndStyles) {
    // Black as the base colour tells the tagged red glyph from the one after it, which must return
    // to the base once the tag is closed.
    text->SetColor({0, 0, 0, 1});
    text->SetText("<color=#ff0000>红</color><size=50>大</size><b>粗</b><unknown>");
    const auto& l = Layout();
    ASSERT_EQ(l.glyphs.size(), 3u + 9u);  // "<unknown>" stays text
    EXPECT_EQ(l.glyphs[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(l.glyphs[1].color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(l.glyphs[1].pixelSize, 50);
    EXPECT_EQ(l.glyphs[2].style, FontStyle::Bold);
    // Without rich text every character of the tags is shown.
    text->SetSupportRichText(false);
    // In 4000 units all the characters stay on one line, so none is lost to vertical truncation
    // and the count covers the whole string, tags included.
    text->rectTransform()->SetSizeDelta({4000, 200});
    EXPECT_EQ(Layout().glyphs.size(), 58u);
}

TEST_F(TextLayout, AQuadIsAnEmptyInlineSquareOfItsSize) {
    const auto& f = *Font::Fallback();
    const float a = f.GetGlyph('a', 30).advance, b = f.GetGlyph('b', 30).advance;
    // A width of 0 marks a tag that is shown as text. Its width isn't checked, just its number of
    // glyphs.
    struct Case {
        const char* text;
        float width;   // preferred
        std::size_t glyphs;
    };
    const Case cases[] = {
        {"a<quad size=40>b", a + 40 + b, 2},
        {"a<quad type=\"s\" value=\"x>y\" size=\"12.5\"/>b", a + 12.5f + b, 2},  // ">" inside quotes
        {"a<quad value=x>b", 0, 15},                                                // no size: text (the space draws no glyph)
        {"a<quad size=0>b", 0, 14},
    };
    // A valid square takes up width but adds no glyph, leaving a and b. Without a size, the tag's
    // 13 visible characters plus a and b make 15; "size=0" has 12, which makes 14.
    for (const Case& c : cases) {
        text->SetText(c.text);
        if (c.width > 0) {
            EXPECT_NEAR(text->preferredWidth(), c.width, 1e-3f) << c.text;
        }
        EXPECT_EQ(Layout().glyphs.size(), c.glyphs) << c.text;
    }
    // A square taller than the font's ascent lowers the baseline of its line.
    text->SetText("a<quad size=90>");
    const float ascent = f.Line(30).ascent;
    // The line is as tall above its baseline as its tallest part, here the 90 unit square beside
    // text of size 30. The maximum keeps the expectation right even for a font with a larger
    // ascent.
    EXPECT_NEAR(Layout().glyphs[0].origin.y, text->rectTransform()->rect().yMax() - std::max(90.0f, ascent), 1e-3f);
}

TEST_F(TextLayout, BytesThatAreNotUtf8BecomeReplacementCharactersAndOpenNoTag) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::uint32_t> codepoints;
    };
    // Each bad byte yields its own U+FFFD, so the cut sequence E4 B8 gives two. C0 BC would be "<"
    // to a lenient decoder and would open a bold tag. Some literals are split because b is a hex
    // digit and would be read as part of the escape before it.
    const Case cases[] = {
        {"a stray continuation byte and a cut sequence", "a\x80" "b\xE4\xB8", {'a', 0xFFFD, 'b', 0xFFFD, 0xFFFD}},
        {"an overlong \"<b>\"", "\xC0\xBC" "b>x", {0xFFFD, 0xFFFD, 'b', '>', 'x'}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"the last code point and a four-byte character", "\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80", {0x10FFFF, 0x1F600}},
    };
    text->rectTransform()->SetSizeDelta({4000, 200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text->SetText(c.text);
        std::vector<std::uint32_t> got;
        for (const auto& g : Layout().glyphs) got.push_back(g.codepoint);
        EXPECT_EQ(got, c.codepoints);
    }
}

TEST_F(TextLayout, AFontThatDoesNotLoadIsNamedAndTheFallbackLaysOut) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("qb_font_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto bad = (dir / "broken.ttf").string();
    // The temporary stream closes at the end of this statement, so the content is written before
    // the font is loaded.
    std::ofstream(bad) << "not a font";
    // The capture has to exist before LoadFile, which logs the error while loading.
    LogCapture captured;
    auto font = Font::LoadFile(bad);
    EXPECT_FALSE(font->loaded());
    EXPECT_NE(font->error().find(bad), std::string::npos);
    EXPECT_TRUE(captured.Contains(LogType::Error, font->error()));
    auto missing = Font::LoadFile((dir / "missing.ttf").string());
    EXPECT_NE(missing->error().find("missing.ttf"), std::string::npos);
    std::filesystem::remove_all(dir);

    // The label gets the font object that failed to load, and its file is already deleted, so the
    // glyphs can't come from it.
    text->SetFont(font);
    text->SetText("你好 ok");
    const auto& l = Layout();
    // The space takes width but has no glyph, so five characters give four glyphs.
    ASSERT_EQ(l.glyphs.size(), 4u);
    for (const auto& g : l.glyphs) EXPECT_EQ(g.font, Font::Fallback().get());
    EXPECT_NEAR(text->preferredWidth(), TtfWidth("你好 ok", 30), 1.0f);
}

TEST_F(TextLayout, DrawListCarriesGlyphsOnTheScreenAtScreenSize) {
    auto scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1280, 720});
    text->SetText("提示");
    text->SetColor({1, 1, 1, 1});
    const DrawList& dl = canvas->drawList();
    ASSERT_EQ(dl.items.size(), 1u);
    const TextRun& run = dl.items[0].text;
    EXPECT_EQ(dl.items[0].kind, DrawItem::Kind::Text);
    // The screen is centred on 960, 540, so it measures 1920 x 1080. Both 1920 / 1280 and 1080 /
    // 720 are 1.5, and the result doesn't depend on which side the scaler matches.
    EXPECT_FLOAT_EQ(run.scale, 1.5f);
    ASSERT_EQ(run.glyphs.size(), 2u);
    // Glyphs are requested at their size on the screen, 30 x 1.5 = 45, instead of being enlarged
    // from 30.
    EXPECT_EQ(run.glyphs[0].pixelSize, 45);
    // Upper-left aligned in a 400 x 200 box centred on the screen, at 1.5 pixels per unit.
    EXPECT_NEAR(run.glyphs[0].origin.x, 960 - 200 * 1.5f, 0.01f);
    // The top edge of the box lies at 540 + 150 = 690, and the glyph must not rise above it.
    EXPECT_LT(run.glyphs[0].box[1].y, 540 + 100 * 1.5f + 0.01f);
}

}  // namespace
