// RichTextExt: the markup's conversion into the text renderer's tags, the records of
// underlines, links and sprites in the converted text, the mesh (four vertices a character,
// blanked sprite squares, underline bands) against values worked out from the fallback font's
// own metrics, preferred sizes against a plain text of the converted text, and what bad
// markup does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"
#include "shell/ui/RichTextExt.h"

namespace {

using engine::Font;
using engine::UIVertex;
using engine::Vector2;
using Framework::RichTextExt;

class RichTextExtTest : public ::testing::Test {
protected:
    engine::Ref<RichTextExt> Make(const std::string& markup, Vector2 size = {400, 100}, int fontSize = 20) {
        auto o = scene.CreateUIObject("Paragraph");
        o->rectTransform()->SetSizeDelta(size);
        auto r = o->AddComponent<RichTextExt>();
        r->SetFontSize(fontSize);
        r->SetText(markup);
        return r;
    }
    engine::Scene scene;
    std::shared_ptr<Font> font = Font::Fallback();
};

TEST_F(RichTextExtTest, MarkupConvertsToTheRenderersTags) {
    struct Case {
        const char* markup;
        const char* output;
    };
    const Case cases[] = {
        {"<font size=\"40\" color=\"red\">Hi</font>", "<size=40><color=red>Hi</color></size>"},  // size outermost
        {"<font>Hi</font>", "Hi"},
        {"<font size=\"12\">a</font><font color=\"#ff0000\">b</font>", "<size=12>a</size><color=#ff0000>b</color>"},
        {"<b>x</b><i>y</i>", "<b>x</b><i>y</i>"},
        {"<u><b>Hi</b></u> there", "<b>Hi</b> there"},
        {"<a type=\"word\" value=\"apple\">apple</a>!", "apple!"},
        // A "<" of a text is the renderer's literal "<" (U+FDD0), which opens no tag.
        {"a &amp; b &lt;3 &#x8BFB;", "a & b \xEF\xB7\x90" "3 读"},
        // Text that is only white space between two elements is dropped; a reference keeps it.
        {"<b>a</b> <i>b</i>", "<b>a</b><i>b</i>"},
        {"<b>a</b>&#32;<i>b</i>", "<b>a</b> <i>b</i>"},
        {"<quad type=\"sprite\" value=\"star\" size=\"30\"/>", "<quad type=\"sprite\" value=\"star\" size=\"30\"/>"},
        {"读<b>书</b>", "读<b>书</b>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto r = Make(c.markup);
        EXPECT_EQ(r->outputText(), c.output) << c.markup;
        EXPECT_EQ(r->text(), c.markup);
        EXPECT_FALSE(r->showsRawText());
    }
}

// Text the markup escapes (a child's name put into a welcome line, say) stays text: the renderer
// draws "<b>" instead of reading its own tag there: every "<" of a text is the renderer's literal
// "<", which opens no tag.
TEST_F(RichTextExtTest, EscapedAngleBracketsStayTextForTheRenderer) {
    struct Case {
        const char* markup;
        const char* drawn;  // the characters the renderer draws
    };
    const Case cases[] = {
        {"&lt;b&gt;Mia&lt;/b&gt;", "<b>Mia</b>"},
        {"&lt;size=90&gt;&lt;color=red&gt;小明", "<size=90><color=red>小明"},
        {"&lt;I&gt;x", "<I>x"},
        {"&lt;quad size=30/&gt;", "<quad size=30/>"},
        {"<b>&lt;b&gt;</b>", "<b>"},
        {"a &lt;3 b &lt; c", "a <3 b < c"},
        {"&lt;<u>b&gt;x</u>", "<b>x"},  // an element that adds no tag between the two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        auto r = Make(c.markup);
        EXPECT_FALSE(r->showsRawText());
        const auto parsed = engine::RichText::ParseMarked(r->outputText(), true, engine::FontStyle::Normal);
        std::string drawn;
        bool bold = false;
        for (const auto& ch : parsed.chars) {
            EXPECT_EQ(ch.size, -1);
            EXPECT_FALSE(ch.hasColor);
            EXPECT_EQ(ch.quad, 0.0f);
            if (ch.cp < 0x80) drawn.push_back(static_cast<char>(ch.cp));
            else drawn += "?";
            bold = bold || ch.style == engine::FontStyle::Bold;
        }
        std::string expected;
        for (const char* p = c.drawn; *p;) {
            const unsigned char b = static_cast<unsigned char>(*p);
            expected += b < 0x80 ? std::string(1, *p) : "?";
            p += b < 0x80 ? 1 : (b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2));
        }
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(bold, std::string(c.markup).rfind("<b>", 0) == 0) << "bold only where the markup says so";
    }
}

// The characters a text draws, in order (white space draws no glyph), from the text's run.
std::u32string Drawn(const engine::Graphic& text, const engine::Rect& rect, std::vector<engine::PlacedGlyph>* glyphs = nullptr) {
    engine::TextRun run;
    text.PopulateText(run, rect);
    std::u32string out;
    for (const auto& g : run.glyphs) out.push_back(g.codepoint);
    if (glyphs) *glyphs = run.glyphs;
    return out;
}

std::u32string WithoutSpaces(std::u32string_view s) {
    std::u32string out;
    for (char32_t c : s)
        if (c != U' ') out.push_back(c);
    return out;
}

TEST_F(RichTextExtTest, EscapedTagsInATextAreDrawnAsTheyStand) {
    struct Case {
        const char* markup;
        std::u32string drawn;  // every character, spaces included
    };
    const Case cases[] = {
        {"&lt;b&gt;x&lt;/b&gt;", U"<b>x</b>"},
        {"&lt;size=90&gt;big", U"<size=90>big"},
        {"&lt;quad size=30 x=1/&gt;", U"<quad size=30 x=1/>"},
        {"&lt;quad type=\"sprite\" value=\"star\" size=\"30\"/&gt;", U"<quad type=\"sprite\" value=\"star\" size=\"30\"/>"},
        {"a &amp; b", U"a & b"},
        {"&lt;color=red&gt;red&lt;/color&gt;", U"<color=red>red</color>"},
        {"&#60;i&#62;x", U"<i>x"},
        {"<b>&lt;/b&gt;</b>", U"</b>"},  // bold, and the text's "</b>" closes nothing
        // A name typed in the parents' corner, as the home screen puts it into its markup.
        {"<b>&lt;size=90&gt;&lt;color=red&gt;小明 &amp; Tom</b>", U"<size=90><color=red>小明 & Tom"},
        // The renderer's own literal, written in a text, stands for no character.
        {"a\xEF\xB7\x90" "b", U"a\uFFFDb"},
    };
    const engine::Rect rect{-400, -50, 800, 100};
    for (const Case& c : cases) {
        auto r = Make(c.markup, {800, 100});
        ASSERT_FALSE(r->showsRawText()) << c.markup;
        std::vector<engine::PlacedGlyph> glyphs;
        EXPECT_EQ(Drawn(*r, rect, &glyphs), WithoutSpaces(c.drawn)) << c.markup;
        // No tag took effect: every glyph at the text's size, its colour, upright.
        const bool bold = std::string_view(c.markup).rfind("<b>", 0) == 0;
        for (const auto& g : glyphs) {
            EXPECT_EQ(g.pixelSize, 20) << c.markup;
            EXPECT_EQ(g.style, bold ? engine::FontStyle::Bold : engine::FontStyle::Normal) << c.markup;
            EXPECT_EQ(g.color, r->color()) << c.markup;
        }
        // One character of the converted text for each drawn, tags of the markup included.
        const int tags = bold ? 7 : 0;
        EXPECT_EQ(static_cast<int>(engine::RichText::CountCharacters(r->outputText())), static_cast<int>(c.drawn.size()) + tags)
            << c.markup;
        r->BuildMesh();
        EXPECT_EQ(r->mesh().size(), static_cast<std::size_t>(RichTextExt::UIVertexPerChar * (static_cast<int>(c.drawn.size()) + tags)))
            << c.markup;
        EXPECT_FLOAT_EQ(r->preferredHeight(), Make("x", {800, 100})->preferredHeight()) << c.markup << ": one line of the text's size";
    }

    // Records after escaped tags still cover what they name.
    const std::string quad = "<quad type=\"sprite\" value=\"star\" size=\"30\"/>";
    auto r = Make("<u>&lt;b&gt;x</u>&lt;/b&gt;<a type=\"t\" value=\"v\">y</a>&lt;quad size=30/&gt;" + quad + "z", {800, 100});
    ASSERT_EQ(r->underlineTagCount(), 1);
    EXPECT_EQ(r->underlineTags()[0].startIndex, 0);
    EXPECT_EQ(r->underlineTags()[0].endIndex, 4);  // "<b>x"
    ASSERT_EQ(r->hrefTagCount(), 1);
    EXPECT_EQ(r->hrefTags()[0].startIndex, 8);  // "y"
    EXPECT_EQ(r->hrefTags()[0].endIndex, 9);
    ASSERT_EQ(r->spriteTagCount(), 1);
    EXPECT_EQ(r->spriteTags()[0].startIndex, 9 + 15);  // after "<quad size=30/>", drawn as text
    r->BuildMesh();
    const auto& mesh = r->mesh();
    ASSERT_GE(mesh.size(), static_cast<std::size_t>(4 * (9 + 15 + 1)));
    // The characters before the sprite are drawn (their glyph quads have texture coordinates); the
    // sprite's square is blank and as wide as its size.
    for (int k = 0; k < 9 + 15; ++k) {
        if (k == 9 + 5) continue;  // the space
        const UIVertex* q = &mesh[static_cast<std::size_t>(4 * k)];
        EXPECT_TRUE(q[0].uv.x != 0 || q[0].uv.y != 0 || q[2].uv.x != 0 || q[2].uv.y != 0) << "character " << k;
    }
    const UIVertex* square = &mesh[static_cast<std::size_t>(4 * (9 + 15))];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(square[k].uv.x, 0.0f);
    EXPECT_NEAR(square[1].position.x - square[0].position.x, 30.0f, 0.5f);
    EXPECT_EQ(Drawn(*r, {-400, -50, 800, 100}), U"<b>x</b>y<quadsize=30/>z");
}

TEST_F(RichTextExtTest, RecordsHoldRangesOfTheConvertedText) {
    struct Range {
        char kind;  // 'u', 'a', 'q'
        int start, end;
        const char* type;
        const char* value;
    };
    struct Case {
        std::string markup;
        std::vector<Range> ranges;
    };
    const std::string quad = "<quad type=\"sprite\" value=\"star\" size=\"30\"/>";
    const int quadLength = static_cast<int>(quad.size());
    const std::vector<Case> cases = {
        // Depth first in document order: the underline covers "<b>", the text and "</b>".
        {"<u><b>Hi</b></u>", {{'u', 0, 9, "", ""}}},
        {"<u>a</u><u>b</u>", {{'u', 0, 1, "", ""}, {'u', 1, 2, "", ""}}},
        {"x<a type=\"word\" value=\"apple\">apple</a>", {{'a', 1, 6, "word", "apple"}}},
        {"<a type=\"page\">go</a>", {{'a', 0, 2, "page", ""}}},
        {"读<u>书本</u>", {{'u', 1, 3, "", ""}}},  // characters, not bytes
        {"<u><a type=\"t\" value=\"v\">ab</a></u>", {{'a', 0, 2, "t", "v"}, {'u', 0, 2, "", ""}}},
        {"a" + quad + "b", {{'q', 1, 1 + quadLength, "sprite", "star"}}},
        {"<u></u>x", {{'u', 0, 0, "", ""}}},
    };
    for (const Case& c : cases) {
        auto r = Make(c.markup);
        std::vector<Range> got;
        for (int i = 0; i < r->hrefTagCount(); ++i) {
            const auto& t = r->hrefTags()[static_cast<std::size_t>(i)];
            got.push_back({'a', t.startIndex, t.endIndex, t.type.c_str(), t.value.c_str()});
        }
        for (int i = 0; i < r->underlineTagCount(); ++i) {
            const auto& t = r->underlineTags()[static_cast<std::size_t>(i)];
            got.push_back({'u', t.startIndex, t.endIndex, "", ""});
        }
        for (int i = 0; i < r->spriteTagCount(); ++i) {
            const auto& t = r->spriteTags()[static_cast<std::size_t>(i)];
            got.push_back({'q', t.startIndex, t.endIndex, t.type.c_str(), t.value.c_str()});
            EXPECT_FLOAT_EQ(t.size, 30.0f);
        }
        ASSERT_EQ(got.size(), c.ranges.size()) << c.markup;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].kind, c.ranges[k].kind) << c.markup;
            EXPECT_EQ(got[k].start, c.ranges[k].start) << c.markup;
            EXPECT_EQ(got[k].end, c.ranges[k].end) << c.markup;
            EXPECT_STREQ(got[k].type, c.ranges[k].type) << c.markup;
            EXPECT_STREQ(got[k].value, c.ranges[k].value) << c.markup;
        }
    }
}

TEST_F(RichTextExtTest, RecordsAreReusedAndResetForTheNextText) {
    auto r = Make("<u>a</u><u>b</u>");
    ASSERT_EQ(r->underlineTags().size(), 2u);
    r->SetText("<u>c</u>");
    EXPECT_EQ(r->underlineTagCount(), 1);
    ASSERT_EQ(r->underlineTags().size(), 2u) << "the list only grows";
    EXPECT_TRUE(r->underlineTags()[0].IsValid());
    EXPECT_FALSE(r->underlineTags()[1].IsValid());
    EXPECT_EQ(r->underlineTags()[1].startIndex, -1);
    EXPECT_EQ(r->underlineTags()[1].endIndex, -1);
}

TEST_F(RichTextExtTest, TheSameTextConvertsOnceAndEmptyOnEmptyDoesNothing) {
    auto o = scene.CreateUIObject("Paragraph");
    auto r = o->AddComponent<RichTextExt>();
    const auto v0 = r->version();
    r->SetText("");
    EXPECT_EQ(r->conversionCount(), 0);
    EXPECT_EQ(r->version(), v0) << "nothing is marked dirty";
    r->SetText("<b>Hi</b>");
    r->SetText("<b>Hi</b>");
    EXPECT_EQ(r->conversionCount(), 1);
    const auto v1 = r->version();
    r->SetText("");
    EXPECT_EQ(r->conversionCount(), 2);
    EXPECT_EQ(r->outputText(), "");
    EXPECT_NE(r->version(), v1);
}

TEST_F(RichTextExtTest, BadMarkupIsAnErrorNamingTheObjectAndTheTextShowsAsItStands) {
    struct Case {
        std::string markup;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a < b", "not well formed"},
        {"Tom & Jerry", "not well formed"},
        {"<b>open", "not well formed"},
        {"<x>y</x>", "<x> is not rich-text markup"},
        {"a<!-- note -->b", "a comment"},
        {"<![CDATA[x]]>", "CDATA"},
        {"<?php x?>", "processing instruction"},
        {"<a>no type</a>", "<a> element needs a type"},
        {"<quad type=\"s\" value=\"v\"/>", "needs type, value and size"},
        {"<quad type=\"s\" size=\"3\"/>", "needs type, value and size"},
        {"<quad type=\"s\" value=\"v\" size=\"big\"/>", "size \"big\" is not a number"},
        {"<quad type=\"s\" value=\"v\" size=\"-4\"/>", "not above 0"},
        {"a</richText><richText>b", "closes its </richText> early"},
        // Font values become tags: only what those tags read is taken.
        {"<font color=\"red&gt;&lt;size=90\">x</font>", "<font> color \"red><size=90\" is no colour"},
        {"<font color=\"#ff0000&gt;\">x</font>", "is no colour"},
        {"<font color=\"&lt;b&gt;\">x</font>", "is no colour"},
        {"<font color=\"\">x</font>", "is no colour"},
        {"<font size=\"30&gt;&lt;b\">x</font>", "<font> size \"30><b\" is not a whole number from 1 to 500"},
        {"<font size=\"12.5\">x</font>", "not a whole number"},
        {"<font size=\"0\">x</font>", "not a whole number"},
        {"<font size=\"501\">x</font>", "not a whole number"},
        {"<font size=\" 30\">x</font>", "not a whole number"},
        {std::string(RichTextExt::MaxMarkupBytes + 1, 'x'), "bytes, more than the 65536"},
    };
    for (const Case& c : cases) {
        auto r = Make("<u>before</u>");
        ASSERT_EQ(r->underlineTagCount(), 1);
        try {
            r->SetText(c.markup);
            ADD_FAILURE() << "no error for " << c.markup;
        } catch (const engine::FormatError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("RichTextExt \"Paragraph\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
            EXPECT_LT(what.size(), 400u) << "an excerpt, not the whole text";
        }
        EXPECT_TRUE(r->showsRawText()) << c.markup;
        EXPECT_EQ(r->outputText(), c.markup.substr(0, RichTextExt::MaxMarkupBytes));
        EXPECT_EQ(r->underlineTagCount(), 0);
        EXPECT_FALSE(r->underlineTags()[0].IsValid());
        r->BuildMesh();
        EXPECT_EQ(r->textGenerationSettings().richText, false) << "the text is drawn as it stands";
        r->SetText("<b>fine</b>");
        EXPECT_FALSE(r->showsRawText());
    }
}

// ---- the mesh ----

// The pen after laying out plain characters at a size from the left edge (kerning included).
float PenAfter(const Font& f, const std::u32string& s, int size) {
    float pen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0) pen += f.Kerning(s[i - 1], s[i], size);
        pen += f.GetGlyph(s[i], size).advance;
    }
    return pen;
}

TEST_F(RichTextExtTest, FourVerticesACharacterMarkupIncluded) {
    struct Case {
        const char* markup;
        Vector2 size;
        int characters;   // of the converted text with vertices
        int bands;
    };
    const Case cases[] = {
        {"Hi <b>you</b>", {400, 100}, 13, 0},
        {"<u>Hi</u>, <u>there</u>", {400, 100}, 9, 2},
        {"<u></u>x", {400, 100}, 1, 0},                  // an empty underline draws nothing
        {"one\ntwo\n<u>three</u>", {400, 30}, 4, 0},    // lines cut off have no vertices
        {"", {400, 100}, 0, 0},
    };
    for (const Case& c : cases) {
        auto r = Make(c.markup, c.size);
        r->BuildMesh();
        const std::size_t expected = static_cast<std::size_t>(RichTextExt::UIVertexPerChar * (c.characters + c.bands));
        EXPECT_EQ(r->mesh().size(), expected) << c.markup;
    }
    // The generator's own list: four per character of the whole text, and four final ones.
    engine::TextGenerator g;
    engine::TextGenerationSettings s;
    s.font = font;
    s.fontSize = 20;
    s.rect = {-200, -50, 400, 100};
    g.Populate("<b>Hi</b> <quad size=30 x=1>!", s);
    EXPECT_EQ(g.characterCount(), 29);
    EXPECT_EQ(g.verts().size(), 4u * 29 + 4);
}

TEST_F(RichTextExtTest, UnderlineBandUnderTheFirstToTheLastCharacter) {
    // Left-aligned at the top of a 400 x 100 rect centred on its pivot: the pen starts at
    // x = -200 and the baseline lies the font's ascent below y = 50.
    struct Case {
        Vector2 size;
        float shiftX;  // the pixel snap of the left edge (halves round away from zero)
    };
    for (const Case& c : {Case{{400, 100}, 0.0f}, Case{{401, 100}, -0.5f}}) {
        auto r = Make("<u>Hi</u>", c.size);
        r->BuildMesh();
        const int size = 20;
        const float left = -c.size.x / 2 + c.shiftX;
        const float baseline = 50.0f - font->Line(size).ascent;
        const Font::Glyph& h = font->GetGlyph('H', size);
        const Font::Glyph& i = font->GetGlyph('i', size);
        const float iPen = left + h.advance + font->Kerning('H', 'i', size);
        const Vector2 P{left + h.minX, baseline + h.minY};
        const Vector2 Q{iPen + i.maxX, baseline + i.minY};
        const float y0 = std::min(P.y, Q.y);
        const float top = y0 - 0.01f * size, bottom = y0 - 0.06f * size;
        const std::vector<UIVertex>& m = r->mesh();
        ASSERT_EQ(m.size(), 12u);
        const Vector2 expected[4] = {{P.x, top}, {Q.x, top}, {Q.x, bottom}, {P.x, bottom}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(m[8 + static_cast<std::size_t>(k)].position.x, expected[k].x, 1e-4f) << k << " width " << c.size.x;
            EXPECT_NEAR(m[8 + static_cast<std::size_t>(k)].position.y, expected[k].y, 1e-4f) << k;
            EXPECT_FLOAT_EQ(m[8 + static_cast<std::size_t>(k)].uv.x, 0.5f) << "the middle of the dash";
            EXPECT_EQ(m[8 + static_cast<std::size_t>(k)].color, r->color());
        }
    }
}

TEST_F(RichTextExtTest, AnInlineSpriteLeavesABlankSquareOfItsSize) {
    auto r = Make("a<quad type=\"sprite\" value=\"star\" size=\"30\"/>b");
    r->BuildMesh();
    const auto& tag = r->spriteTags()[0];
    const std::vector<UIVertex>& m = r->mesh();
    ASSERT_EQ(m.size(), 4u * static_cast<std::size_t>(tag.endIndex + 1));
    for (int v = 4 * tag.startIndex; v <= 4 * (tag.endIndex - 1); ++v) {
        EXPECT_EQ(m[static_cast<std::size_t>(v)].uv.x, 0.0f) << v;
        EXPECT_EQ(m[static_cast<std::size_t>(v)].uv.y, 0.0f) << v;
    }
    const int size = 20;
    const float left = -200, baseline = 50.0f - std::max(font->Line(size).ascent, 30.0f);
    const UIVertex* square = &m[4 * static_cast<std::size_t>(tag.startIndex)];
    const float x0 = left + font->GetGlyph('a', size).advance;
    EXPECT_NEAR(square[0].position.x, x0, 1e-4f);
    EXPECT_NEAR(square[1].position.x - square[0].position.x, 30.0f, 1e-4f) << "30 units wide";
    EXPECT_NEAR(square[0].position.y - square[3].position.y, 30.0f, 1e-4f) << "30 units high";
    EXPECT_NEAR(square[3].position.y, baseline, 1e-4f) << "on the baseline";
    // "b" follows the square.
    const UIVertex* b = &m[4 * static_cast<std::size_t>(tag.endIndex)];
    EXPECT_NEAR(b[3].position.x, x0 + 30.0f + font->GetGlyph('b', size).minX, 1e-4f);
    // The text draws two glyphs, and no image for a name nobody knows (one warning).
    engine::LogCapture log;
    engine::TextRun run;
    r->PopulateText(run, r->rectTransform()->rect());
    r->PopulateText(run, r->rectTransform()->rect());
    EXPECT_EQ(run.glyphs.size(), 2u);
    EXPECT_TRUE(run.images.empty());
    int warnings = 0;
    for (const auto& l : log.Lines())
        if (l.text.find("RichTextExt \"Paragraph\": no sprite \"star\"") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    auto tex = std::make_shared<engine::Texture2D>(8, 8, "star");
    r->SetSprite("star", engine::Sprite::FromTexture(tex));
    r->PopulateText(run, r->rectTransform()->rect());
    ASSERT_EQ(run.images.size(), 1u);
    EXPECT_NEAR(run.images[0].quad.v[2].position.x - run.images[0].quad.v[0].position.x, 30.0f, 1e-4f);
}

TEST_F(RichTextExtTest, PreferredSizesAreThoseOfTheConvertedText) {
    struct Case {
        const char* markup;
        const char* converted;
    };
    const Case cases[] = {
        {"<b>Word</b>", "<b>Word</b>"},
        {"<font size=\"30\">Word</font> and <u>more</u>", "<size=30>Word</size> and more"},
        {"<a type=\"t\" value=\"v\">tap me</a> please, this line is long enough to wrap twice or more in 120",
         "tap me please, this line is long enough to wrap twice or more in 120"},
    };
    for (const Case& c : cases) {
        auto r = Make(c.markup, {120, 100});
        auto o = scene.CreateUIObject("Plain");
        o->rectTransform()->SetSizeDelta({120, 100});
        auto plain = o->AddComponent<engine::Text>();
        plain->SetFontSize(20);
        plain->SetText(c.converted);
        EXPECT_FLOAT_EQ(r->preferredWidth(), plain->preferredWidth()) << c.markup;
        EXPECT_FLOAT_EQ(r->preferredHeight(), plain->preferredHeight()) << c.markup;
    }
    // By hand for one word: the advances and kerning of the converted text's characters.
    auto r = Make("<u>Hi</u>");
    EXPECT_FLOAT_EQ(r->preferredWidth(), PenAfter(*font, U"Hi", 20));
    auto markupAsText = scene.CreateUIObject("Markup")->AddComponent<engine::Text>();
    markupAsText->SetFontSize(20);
    markupAsText->SetText("<u>Hi</u>");
    EXPECT_GT(markupAsText->preferredWidth(), r->preferredWidth()) << "not measured on the markup";
}

TEST_F(RichTextExtTest, ACanvasScaleLaysOutInPixelsAndKeepsUnits) {
    auto canvas = scene.CreateUIObject("Canvas");
    auto c = canvas->AddComponent<engine::Canvas>();
    c->SetScaleFactor(2.0f);
    auto o = scene.CreateUIObject("Paragraph", canvas);
    o->rectTransform()->SetSizeDelta({400, 100});
    auto r = o->AddComponent<RichTextExt>();
    r->SetFontSize(20);
    r->SetText("<u>Hi</u>");
    EXPECT_FLOAT_EQ(r->pixelsPerUnit(), 2.0f);
    EXPECT_NEAR(r->preferredWidth(), PenAfter(*font, U"Hi", 40) / 2.0f, 1e-4f);
    r->BuildMesh();
    ASSERT_EQ(r->mesh().size(), 12u);
    EXPECT_NEAR(r->mesh()[3].position.x, -200.0f + font->GetGlyph('H', 40).minX / 2.0f, 1e-4f);
}

}  // namespace
