/*
 * Converts XML markup into the tagged text the engine's text generator reads, and draws it with
 * underlines, inline sprites and clickable links. SetText runs ParseText, whose walk over the XML
 * tree appends to one builder and records underlines, links and sprites as character ranges of
 * that output. BuildMeshIn lays the output out and turns underline and sprite ranges into vertex
 * indices, four to a character; PopulateText hands the glyphs, bands and images on. LinkAt depends
 * on the layout, scale and offset that the last BuildMeshIn left.
 */
#include "shell/ui/RichTextExt.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/RichText.h"

namespace Framework {

namespace {

// Offsets from pugixml count from the start of the wrapped text; taking these 10 bytes off gives a
// position in the markup itself. It must stay the length of the opening tag that ParseText puts in
// front.
constexpr std::size_t kWrapperOpen = 10;  // "<richText>"
// A quad the text renderer still reads as one tag.
constexpr std::size_t kMaxQuadText = 1000;

// Up to 60 bytes of text around offset, cut at character boundaries, on one line.
std::string Excerpt(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t b = offset > 30 ? offset - 30 : 0;
    std::size_t e = std::min(text.size(), offset + 30);
    while (b > 0 && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) --b;
    while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) ++e;
    std::string out = b > 0 ? "..." : "";
    for (std::size_t i = b; i < e; ++i) out += text[i] == '\n' || text[i] == '\r' || text[i] == '\t' ? ' ' : text[i];
    if (e < text.size()) out += "...";
    return out;
}

// The text cut to at most max bytes, at a character boundary.
std::string CutAt(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    // e is the first byte left out. While it is a UTF-8 continuation byte the cut moves back, so a
    // split character is dropped whole: with max 4 and a three-byte character at bytes 2 to 4, 2
    // bytes remain.
    std::size_t e = max;
    while (e > 0 && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) --e;
    return text.substr(0, e);
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// A node without a known offset (pugixml gives -1) and the wrapper itself both give 0, the start
// of the markup.
std::size_t OffsetOf(const pugi::xml_node& node) {
    const std::ptrdiff_t o = node.offset_debug();
    return o >= static_cast<std::ptrdiff_t>(kWrapperOpen) ? static_cast<std::size_t>(o) - kWrapperOpen : 0;
}

// The position of the first "&" that begins no entity or character reference (pugixml keeps
// those as they stand; XML does not allow them), or npos.
std::size_t BareAmpersand(std::string_view text) {
    for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
        // A reference may have at most 11 characters between "&" and ";", so a semicolon far along
        // in ordinary text does not make a bare ampersand pass.
        const std::size_t semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) return i;
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
        bool ok = name.size() >= 2 && name[0] == '#';
        if (ok) {
            const bool hex = name[1] == 'x';
            ok = name.size() > (hex ? 2u : 1u);
            for (std::size_t k = hex ? 2 : 1; ok && k < name.size(); ++k)
                ok = hex ? std::isxdigit(static_cast<unsigned char>(name[k])) != 0 : std::isdigit(static_cast<unsigned char>(name[k])) != 0;
        }
        if (!ok) return i;
    }
    return std::string_view::npos;
}

bool Blank(const engine::UIVertex* q) {
    for (int k = 0; k < 4; ++k)
        if (q[k].uv.x != 0.0f || q[k].uv.y != 0.0f) return false;
    return true;
}

}  // namespace

// text grows in bytes and length in characters, counted as the renderer counts them, so that a
// record's indices can later pick vertices. The converted tags are counted by the same call. Each
// piece must hold whole characters, since it is counted on its own.
void RichTextExt::StringBuilder::Append(std::string_view s) {
    text.append(s);
    length += static_cast<std::int32_t>(engine::RichText::CountCharacters(s));
}

engine::Ref<RichTextExt> RichTextExt::Get(const engine::Ref<engine::Transform>& transform) {
    if (!transform) throw engine::NullReferenceError("RichTextExt.Get: the transform is absent");
    engine::SceneObject& object = transform->gameObject();
    if (auto found = object.GetComponent<RichTextExt>()) return found;
    if (auto other = object.GetComponent<engine::Graphic>())
        throw engine::InvalidOperationError("RichTextExt.Get: \"" + object.name() +
                                            "\" already shows another graphic; a rich text needs an object of its own");
    return object.AddComponent<RichTextExt>();
}

std::string RichTextExt::WidgetName() const { return attached() ? gameObject().name() : std::string(); }

// ---- text ----

void RichTextExt::SetText(std::string value) {
    if (value.empty()) {
        if (text().empty()) return;
        engine::Text::SetText(std::string());
        ParseText();
        SetVerticesDirty();
        return;
    }
    // The same text is not converted again. Markup that failed therefore raises its error once: it
    // is stored before ParseText runs, so setting it a second time returns here.
    if (value == text()) return;
    engine::Text::SetText(std::move(value));
    _missingSprites.clear();
    ParseText();
    // The layout follows the text's version: the vertices and the preferred sizes are new.
    SetVerticesDirty();
}

// The entries are reset in place and the vectors keep their size, so the next conversion fills the
// same slots again. Only entries below the counts belong to the current text.
void RichTextExt::ClearTagList() {
    for (auto& t : _listUnderlineTag) t.Reset();
    for (auto& t : _listHrefTag) t.Reset();
    for (auto& t : _listSpriteTag) t.Reset();
    _underlineTagCount = 0;
    _hrefTagCount = 0;
    _spriteTagCount = 0;
}

// Always throws, and ParseNode relies on it: its failing cases have no break. Ranges recorded so
// far are dropped because the output becomes the markup itself, where they would point at the
// wrong characters. The vertices are marked dirty here since the throw skips that call in SetText.
void RichTextExt::Fail(const std::string& problem, std::size_t offset) {
    ClearTagList();
    _raw = true;
    _outputText = CutAt(text(), MaxMarkupBytes);
    SetVerticesDirty();
    throw engine::FormatError("RichTextExt \"" + WidgetName() + "\": " + problem + " at \"" + Excerpt(text(), offset) +
                              "\"; the text is shown as it stands");
}

void RichTextExt::ParseText() {
    ClearTagList();
    ++_conversions;
    _raw = false;
    const std::string& markup = text();
    if (markup.size() > MaxMarkupBytes)
        Fail("the text is " + std::to_string(markup.size()) + " bytes, more than the " + std::to_string(MaxMarkupBytes) +
                 " a rich text takes",
             MaxMarkupBytes);
    if (const std::size_t amp = BareAmpersand(markup); amp != std::string::npos)
        Fail("the markup is not well formed (an \"&\" that begins no entity such as &amp;amp;)", amp);
    // The wrapped text as XmlFormat gives it; bytes that are not UTF-8 read as U+FFFD, as the
    // text renderer reads them, so that the records count the characters it draws.
    std::string xml = "<richText>";
    xml += engine::RichText::ValidUtf8(markup);
    xml += "</richText>";
    pugi::xml_document doc;
    // Comments, processing instructions and declarations are kept as nodes so that ParseNode can
    // refuse them; with pugixml's default options they would vanish silently.
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;
    const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!result) {
        const std::size_t at = result.offset > static_cast<std::ptrdiff_t>(kWrapperOpen)
                                   ? static_cast<std::size_t>(result.offset) - kWrapperOpen
                                   : 0;
        Fail(std::string("the markup is not well formed (") + result.description() + ")", at);
    }
    // Markup can close the wrapper, open it again and still be well formed as a whole. That gives
    // two root elements, of which only the first would be converted, so a second one is an error.
    pugi::xml_node root = doc.first_child();
    if (!root || root.next_sibling() || root.type() != pugi::node_element || std::string_view(root.name()) != IgnoreNode)
        Fail("the markup closes its </richText> early", markup.size());
    _stringBuilder.Clear();
    ParseNode(root, _stringBuilder);
    _outputText = _stringBuilder.text;
}

// Elements and text nodes alike get a name, which is looked up in a table of member functions. The
// parsers of elements with content call ParseChildNodes, which comes back here, so nesting is
// followed depth first and the output is written in document order.
void RichTextExt::ParseNode(const pugi::xml_node& node, StringBuilder& builder) {
    std::string name;
    switch (node.type()) {
        case pugi::node_element: name = node.name(); break;
        case pugi::node_pcdata: name = TextNode; break;
        case pugi::node_cdata: Fail("a CDATA section is not rich-text markup", OffsetOf(node));
        case pugi::node_comment: Fail("a comment is not rich-text markup", OffsetOf(node));
        default: Fail("a processing instruction or declaration is not rich-text markup", OffsetOf(node));
    }
    if (name == IgnoreNode) {
        ParseChildNodes(node, builder);
        return;
    }
    if (mapType2parser.empty()) {
        mapType2parser[BoldNode] = &RichTextExt::ParseBold;
        mapType2parser[ItalicsNode] = &RichTextExt::ParseItalics;
        mapType2parser[FontNode] = &RichTextExt::ParseFont;
        mapType2parser[TextNode] = &RichTextExt::ParseTextNode;
        mapType2parser[UnderlineNode] = &RichTextExt::ParseUnderline;
        mapType2parser[HrefNode] = &RichTextExt::ParseHref;
        mapType2parser[SpriteNode] = &RichTextExt::ParseSprite;
    }
    auto it = mapType2parser.find(name);
    if (it == mapType2parser.end())
        Fail("the element <" + name + "> is not rich-text markup (b, i, font, u, a, quad)", OffsetOf(node));
    (this->*(it->second))(node, builder);
}

void RichTextExt::ParseChildNodes(const pugi::xml_node& node, StringBuilder& builder) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) ParseNode(child, builder);
}

void RichTextExt::ParseBold(const pugi::xml_node& node, StringBuilder& builder) {
    builder.Append(BuildInBoldNodeStart);
    ParseChildNodes(node, builder);
    builder.Append(BuildinBoldNodeEnd);
}

void RichTextExt::ParseItalics(const pugi::xml_node& node, StringBuilder& builder) {
    builder.Append(BuildInItalicsNodeStart);
    ParseChildNodes(node, builder);
    builder.Append(BuildInItalicsNodeEnd);
}

void RichTextExt::ParseFont(const pugi::xml_node& node, StringBuilder& builder) {
    const pugi::xml_attribute size = node.attribute("size");
    const pugi::xml_attribute color = node.attribute("color");
    // The values become tags of the converted text: only what those tags read is taken, so
    // that a value cannot close its tag early or open another.
    if (size) {
        // Three digits at most keep atoi within range, and signs, spaces and units are refused:
        // "20" passes, "+20" and "20px" do not. A refused value leaves n at 0, which fails the
        // range test.
        const std::string_view v = size.value();
        const bool digits = !v.empty() && v.size() <= 3 &&
                            std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        const int n = digits ? std::atoi(std::string(v).c_str()) : 0;
        if (n < 1 || n > engine::Font::kMaxSize)
            Fail("the <font> size \"" + Excerpt(std::string(v), 0) + "\" is not a whole number from 1 to " +
                     std::to_string(engine::Font::kMaxSize),
                 OffsetOf(node));
    }
    if (color) {
        engine::Color parsed;
        if (!engine::RichText::ParseColor(color.value(), parsed))
            Fail("the <font> color \"" + Excerpt(color.value(), 0) + "\" is no colour (#RRGGBB, #RRGGBBAA or a name such as red)",
                 OffsetOf(node));
    }
    // Both values have been checked by now, so a refused element writes nothing. The size tag
    // opens outside the colour tag and closes after it, which keeps the two nested; with neither
    // attribute only the children are written.
    if (size) {
        builder.Append("<size=");
        builder.Append(size.value());
        builder.Append(">");
    }
    if (color) {
        builder.Append("<color=");
        builder.Append(color.value());
        builder.Append(">");
        ParseChildNodes(node, builder);
        builder.Append(BuildInColorNodeEnd);
    } else {
        ParseChildNodes(node, builder);
    }
    if (size) builder.Append(BuildInSizeNodeEnd);
}

// A text stays text: each of its "<" becomes the renderer's literal "<" (one character for
// one, so the records count what is drawn), and a literal "<" written as such in the text is
// no character of any text: it reads as U+FFFD.
void RichTextExt::ParseTextNode(const pugi::xml_node& node, StringBuilder& builder) {
    const std::string_view value = node.value();
    const std::string_view literal = engine::RichText::LiteralLessThanUtf8;
    // Marks the start of the run not yet copied. For the decoded text "a<b" the loop writes "a"
    // and the literal at i = 1 and sets from to 2; the last Append then writes "b".
    std::size_t from = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool lt = value[i] == '<';
        const bool own = !lt && value.compare(i, literal.size(), literal) == 0;
        if (!lt && !own) continue;
        builder.Append(value.substr(from, i - from));
        builder.Append(lt ? literal : std::string_view("\xEF\xBF\xBD"));
        if (own) i += literal.size() - 1;
        from = i + 1;
    }
    builder.Append(value.substr(from));
}

// A slot left from an earlier text is used before the vector grows. Growing may move the entries,
// so the returned reference holds only until the next call.
UnderlineTagInfo& RichTextExt::NewUnderline() {
    if (static_cast<std::size_t>(_underlineTagCount) >= _listUnderlineTag.size()) _listUnderlineTag.emplace_back();
    return _listUnderlineTag[static_cast<std::size_t>(_underlineTagCount++)];
}
HrefTagInfo& RichTextExt::NewHref() {
    if (static_cast<std::size_t>(_hrefTagCount) >= _listHrefTag.size()) _listHrefTag.emplace_back();
    return _listHrefTag[static_cast<std::size_t>(_hrefTagCount++)];
}
SpriteTagInfo& RichTextExt::NewSprite() {
    if (static_cast<std::size_t>(_spriteTagCount) >= _listSpriteTag.size()) _listSpriteTag.emplace_back();
    return _listSpriteTag[static_cast<std::size_t>(_spriteTagCount++)];
}

// The record is taken after the children, since they may add records and move the vector under an
// earlier reference. Nested underlines are thus listed inner first: "ab" followed by an inner
// underlined "c" gives the range 2 to 3, then 0 to 3, each end exclusive.
void RichTextExt::ParseUnderline(const pugi::xml_node& node, StringBuilder& builder) {
    const std::int32_t start = builder.length;
    ParseChildNodes(node, builder);
    UnderlineTagInfo& tag = NewUnderline();
    tag.startIndex = start;
    tag.endIndex = builder.length;
}

void RichTextExt::ParseHref(const pugi::xml_node& node, StringBuilder& builder) {
    const pugi::xml_attribute type = node.attribute("type");
    // The type is required, while a missing value reads as an empty string. An inner link is
    // recorded before the one around it and LinkAt returns the first match, so a click on a nested
    // link finds the inner one.
    if (!type) Fail("an <a> element needs a type", OffsetOf(node));
    const std::int32_t start = builder.length;
    ParseChildNodes(node, builder);
    HrefTagInfo& tag = NewHref();
    tag.startIndex = start;
    tag.endIndex = builder.length;
    tag.type = type.value();
    tag.value = node.attribute("value").value();
}

void RichTextExt::ParseSprite(const pugi::xml_node& node, StringBuilder& builder) {
    const pugi::xml_attribute type = node.attribute("type"), value = node.attribute("value"), size = node.attribute("size");
    if (!type || !value || !size) Fail("a <quad> needs type, value and size", OffsetOf(node));
    const std::string sizeText = size.value();
    char* end = nullptr;
    // strtof stops at the first character it cannot use, so end must have reached the terminator:
    // "24px" stops at "p" and is refused. It also reads "inf" and "nan", which isfinite keeps out.
    const float s = sizeText.empty() ? 0.0f : std::strtof(sizeText.c_str(), &end);
    if (sizeText.empty() || !end || *end != '\0' || !std::isfinite(s))
        Fail("the <quad> size \"" + Excerpt(sizeText, 0) + "\" is not a number", OffsetOf(node));
    if (!(s > 0.0f) || s > static_cast<float>(engine::Font::kMaxSize))
        Fail("the <quad> size " + sizeText + " is not above 0 and at most " + std::to_string(engine::Font::kMaxSize),
             OffsetOf(node));
    if (node.first_child()) Fail("a <quad> holds nothing", OffsetOf(node));
    StringWriter w;
    // Unlike the other elements, a quad goes into the output as markup again, because the text
    // generator itself makes room for it; PopulateText later puts the image there.
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    if (w.out.size() > kMaxQuadText) Fail("a <quad> is longer than " + std::to_string(kMaxQuadText) + " bytes", OffsetOf(node));
    const std::int32_t start = builder.length;
    builder.Append(w.out);
    SpriteTagInfo& tag = NewSprite();
    tag.startIndex = start;
    tag.endIndex = builder.length;
    tag.type = type.value();
    tag.value = value.value();
    tag.size = s;
}

// ---- sizes ----

float RichTextExt::preferredWidth() const {
    // Raw text is measured with rich text off, as BuildMeshIn lays it out, or the tags it shows
    // would be read as tags. Dividing by the scale factor brings the generator's size back to the
    // widget's units.
    engine::TextGenerationSettings s = GetGenerationSettings({0, 0});
    if (_raw) s.richText = false;
    return engine::TextGenerator::GetPreferredWidth(_outputText, s) / s.scaleFactor;
}

float RichTextExt::preferredHeight() const {
    // The height depends on where lines wrap, so the current width goes in; without a rectangle it
    // is 0.
    float width = 0;
    if (engine::RectTransform* rt = attached() ? rectTransform() : nullptr) width = rt->rect().width;
    engine::TextGenerationSettings s = GetGenerationSettings({width, 0});
    if (_raw) s.richText = false;
    return engine::TextGenerator::GetPreferredHeight(_outputText, s) / s.scaleFactor;
}

// ---- mesh ----

void RichTextExt::BuildMesh() const {
    engine::Rect rect{-50, -50, 100, 100};
    if (engine::RectTransform* rt = attached() ? rectTransform() : nullptr) rect = rt->rect();
    BuildMeshIn(rect);
}

void RichTextExt::BuildMeshIn(const engine::Rect& rect) const {
    // Cleared before the font test, so that without a font the mesh is empty and PopulateText
    // hands on nothing to draw.
    _mesh.clear();
    _charQuads = 0;
    _offset = {};
    if (!font()) return;
    // (This engine's font atlas keeps no texture that a rebuild could change under the build.)
    _ppu = pixelsPerUnit();
    engine::TextGenerationSettings settings = GetGenerationSettings(rect.size());
    settings.rect = rect;
    if (_raw) settings.richText = false;
    _textGenerationSettings = settings;
    // The loop below rewrites the generator's vertices in place. A result kept from an earlier
    // build would be scaled and shifted a second time, so the layout is made afresh.
    _generator.Invalidate();
    _generator.Populate(_outputText, settings);

    // The corner the alignment anchors to, on the pixel grid.
    const engine::Vector2 pivot = settings.AlignmentPivot();
    const engine::Vector2 corner{pivot.x == 1.0f ? rect.xMax() : rect.xMin(), pivot.y == 0.0f ? rect.yMin() : rect.yMax()};
    // With 2 pixels per unit a corner at x = 10.3 lies at pixel 20.6, which rounds to 21, or 10.5
    // units, so the text moves by 0.2. Shifts shorter than about 0.00001 are dropped.
    const engine::Vector2 snapped{std::round(corner.x * _ppu) / _ppu, std::round(corner.y * _ppu) / _ppu};
    engine::Vector2 offset = snapped - corner;
    const bool shift = offset.x * offset.x + offset.y * offset.y >= 1e-10f;
    if (!shift) offset = {};
    _offset = offset;

    std::vector<engine::UIVertex>& verts = _generator.verts();
    const int count = static_cast<int>(verts.size());
    // The squares of the inline sprites draw nothing of the text.
    for (int t = 0; t < _spriteTagCount; ++t) {
        // Only texture coordinates are cleared. The positions stay, because PopulateText places
        // the image by them, and its Blank test then leaves out the square's glyph.
        const SpriteTagInfo& tag = _listSpriteTag[static_cast<std::size_t>(t)];
        if (!tag.IsValid()) continue;
        for (int i = UIVertexPerChar * tag.startIndex; i <= UIVertexPerChar * (tag.endIndex - 1) && i < count; ++i)
            verts[static_cast<std::size_t>(i)].uv = {};
    }
    const float unitsPerPixel = 1.0f / _ppu;
    _mesh.reserve(static_cast<std::size_t>(count) + 4 * static_cast<std::size_t>(_underlineTagCount));
    // The generator's last four vertices stay out of the mesh. The converted position is also
    // written back, because AddUnderlines reads the generator's vertices and needs them in units.
    for (int i = 0; i < count - 4; ++i) {
        engine::UIVertex v = verts[static_cast<std::size_t>(i)];
        v.position = v.position * unitsPerPixel;
        if (shift) v.position = v.position + offset;
        verts[static_cast<std::size_t>(i)] = v;
        _tempVerts[i & 3] = v;
        if ((i & 3) == 3) _mesh.insert(_mesh.end(), _tempVerts, _tempVerts + 4);
    }
    // Marks where the characters end and the underlines begin in _mesh: of 16 vertices 12 are
    // copied, so this is 3 and the first underline starts at index 12.
    _charQuads = std::max(0, count - 4) / UIVertexPerChar;
    AddUnderlines(unitsPerPixel);
}

void RichTextExt::AddUnderlines(float unitsPerPixel) const {
    const std::vector<engine::UIVertex>& verts = _generator.verts();
    const int drawn = static_cast<int>(verts.size()) - 4;
    bool haveTemplate = false;
    engine::UIVertex tmpl[4];
    engine::Vector2 uvCentre;
    for (int t = 0; t < _underlineTagCount; ++t) {
        const UnderlineTagInfo& tag = _listUnderlineTag[static_cast<std::size_t>(t)];
        if (!tag.IsValid() || tag.endIndex <= tag.startIndex) continue;
        // A quad's corners run top left, top right, bottom right, bottom left, so p is the bottom
        // left of the first character and q the bottom right of the last. For the range 2 to 5, p
        // = 11 and q = 18. A range whose ends are not both laid out gets no band.
        const int p = UIVertexPerChar * tag.startIndex + 3;
        const int q = UIVertexPerChar * (tag.endIndex - 1) + 2;
        if (p >= drawn || q >= drawn) continue;
        if (!haveTemplate) {
            // The first of two em dashes: its colour, and the solid middle of its glyph.
            engine::TextGenerationSettings s = _textGenerationSettings;
            // Overflow on both axes keeps a small rectangle from wrapping the dashes or cutting
            // them off, which could leave fewer than the two quads tested for below.
            s.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
            s.verticalOverflow = engine::VerticalWrapMode::Overflow;
            _underlineGenerator.Invalidate();
            _underlineGenerator.Populate("\u2014\u2014", s);
            const std::vector<engine::UIVertex>& tv = _underlineGenerator.verts();
            if (tv.size() < 8) return;
            float u0 = tv[0].uv.x, u1 = u0, v0 = tv[0].uv.y, v1 = v0;
            for (int k = 0; k < 4; ++k) {
                tmpl[k] = tv[static_cast<std::size_t>(k)];
                u0 = std::min(u0, tv[static_cast<std::size_t>(k)].uv.x);
                u1 = std::max(u1, tv[static_cast<std::size_t>(k)].uv.x);
                v0 = std::min(v0, tv[static_cast<std::size_t>(k)].uv.y);
                v1 = std::max(v1, tv[static_cast<std::size_t>(k)].uv.y);
            }
            // All four corners of a band get this one point, so it is filled evenly at any length.
            uvCentre = {(u0 + u1) / 2.0f, (v0 + v1) / 2.0f};
            haveTemplate = true;
        }
        const engine::Vector2 P = verts[static_cast<std::size_t>(p)].position;
        const engine::Vector2 Q = verts[static_cast<std::size_t>(q)].position;
        const float fontSize = static_cast<float>(_textGenerationSettings.fontSize);
        // The lower end sets the line, so the band lies beneath both end characters. At font size
        // 20 and one unit per pixel it runs from 0.2 to 1.2 below y0.
        const float y0 = std::min(P.y, Q.y);
        const float top = y0 - 0.01f * fontSize * unitsPerPixel;
        const float bottom = y0 - 0.06f * fontSize * unitsPerPixel;
        const engine::Vector2 corners[4] = {{P.x, top}, {Q.x, top}, {Q.x, bottom}, {P.x, bottom}};
        for (int k = 0; k < 4; ++k) {
            engine::UIVertex v = tmpl[k];
            v.position = corners[k];
            v.uv = uvCentre;
            _mesh.push_back(v);
        }
    }
}

bool RichTextExt::PopulateText(engine::TextRun& run, const engine::Rect& rect) const {
    run.font = font();
    run.glyphs.clear();
    run.bands.clear();
    run.images.clear();
    // Fills _mesh, _offset, _ppu, _charQuads and the generator, all of which are read below, so it
    // has to come first.
    BuildMeshIn(rect);
    if (_mesh.empty()) return true;
    const float unitsPerPixel = 1.0f / _ppu;
    // Glyphs where the mesh still draws them, at the mesh's places.
    const std::vector<engine::PlacedGlyph>& glyphs = _generator.glyphs();
    const std::vector<std::uint32_t>& glyphChars = _generator.glyphCharacters();
    run.glyphs.reserve(glyphs.size());
    for (std::size_t j = 0; j < glyphs.size(); ++j) {
        const std::uint32_t c = glyphChars[j];
        if (c >= static_cast<std::uint32_t>(_charQuads)) continue;
        const engine::UIVertex* q = &_mesh[UIVertexPerChar * static_cast<std::size_t>(c)];
        if (Blank(q)) continue;
        engine::PlacedGlyph g = glyphs[j];
        // BuildMeshIn converted the generator's vertices but not its glyphs, so origin and size
        // are still in pixels and are scaled here. The box comes from the mesh, already in units,
        // and starts at the bottom left.
        g.origin = g.origin * unitsPerPixel + _offset;
        g.box = {q[3].position, q[0].position, q[1].position, q[2].position};
        g.pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(g.pixelSize) * unitsPerPixel)));
        run.glyphs.push_back(g);
    }
    // Underline bands: the quads after the characters'.
    for (std::size_t k = UIVertexPerChar * static_cast<std::size_t>(_charQuads); k + 3 < _mesh.size(); k += 4) {
        const engine::UIVertex* q = &_mesh[k];
        engine::UIQuad band;
        band.v = {q[3], q[0], q[1], q[2]};
        run.bands.push_back(band);
    }
    // Inline sprites in their squares (the square is the tag's first character).
    const engine::Color tint{1.0f, 1.0f, 1.0f, color().a};
    for (int t = 0; t < _spriteTagCount; ++t) {
        const SpriteTagInfo& tag = _listSpriteTag[static_cast<std::size_t>(t)];
        if (!tag.IsValid() || tag.startIndex >= _charQuads) continue;
        const engine::UIVertex* q = &_mesh[UIVertexPerChar * static_cast<std::size_t>(tag.startIndex)];
        // A square without width or height is passed over before FindSprite, so it causes no
        // search and no warning.
        if (q[1].position.x - q[0].position.x <= 0.0f || q[0].position.y - q[3].position.y <= 0.0f) continue;
        std::shared_ptr<engine::Sprite> sprite = FindSprite(tag.value);
        if (!sprite || !engine::Asset::IsLive(sprite->texture())) continue;
        const engine::Vector4 uv = sprite->uv();
        engine::InlineImage im;
        im.texture = sprite->texture();
        im.quad.v[0] = {q[3].position, {uv.x, uv.y}, tint};
        im.quad.v[1] = {q[0].position, {uv.x, uv.w}, tint};
        im.quad.v[2] = {q[1].position, {uv.z, uv.w}, tint};
        im.quad.v[3] = {q[2].position, {uv.z, uv.y}, tint};
        run.images.push_back(std::move(im));
    }
    return true;
}

// ---- sprites ----

void RichTextExt::SetSprite(const std::string& name, std::shared_ptr<engine::Sprite> sprite) {
    // An absent sprite removes the entry, whether it was set here or found by FindSprite. As the
    // name also leaves the missing set, the next draw searches the bundles and resources again.
    if (sprite) _sprites[name] = std::move(sprite);
    else _sprites.erase(name);
    _missingSprites.erase(name);
    SetVerticesDirty();
}

// Tries the sprites set or found before, then the open bundles, then the resources; a texture is
// wrapped in a sprite. Failures are remembered too, since PopulateText comes here each time and
// would otherwise search and warn again. A sprite that becomes available later is thus found only
// after a new non-empty text or a SetSprite for its name.
std::shared_ptr<engine::Sprite> RichTextExt::FindSprite(const std::string& name) const {
    auto it = _sprites.find(name);
    if (it != _sprites.end()) return it->second;
    if (_missingSprites.count(name)) return nullptr;
    std::shared_ptr<engine::Asset> asset;
    if (!name.empty()) {
        if (auto bundle = engine::AssetBundle::FindBundleContaining(name)) asset = bundle->LoadAsset(name);
        if (!asset) asset = engine::Resources::Load(name);
    }
    std::shared_ptr<engine::Sprite> sprite = std::dynamic_pointer_cast<engine::Sprite>(asset);
    if (!sprite)
        if (auto tex = std::dynamic_pointer_cast<engine::Texture2D>(asset)) sprite = engine::Sprite::FromTexture(tex);
    if (sprite) {
        _sprites[name] = sprite;
        return sprite;
    }
    _missingSprites.insert(name);
    engine::Log::Warning("RichTextExt \"" + WidgetName() + "\": no sprite \"" + Excerpt(name, 0) +
                         "\" (none set, none in the open bundles or the resources); its square stays empty");
    return nullptr;
}

// ---- links ----

const HrefTagInfo* RichTextExt::LinkAt(engine::Vector2 p) const {
    const std::vector<engine::UICharInfo>& chars = _generator.characters();
    const std::vector<engine::UILineInfo>& lines = _generator.lines();
    const float upp = 1.0f / _ppu;
    for (int t = 0; t < _hrefTagCount; ++t) {
        const HrefTagInfo& tag = _listHrefTag[static_cast<std::size_t>(t)];
        if (!tag.IsValid()) continue;
        const int end = std::min<int>(tag.endIndex, static_cast<int>(chars.size()));
        for (int k = std::max(0, tag.startIndex); k < end; ++k) {
            const engine::UICharInfo& ci = chars[static_cast<std::size_t>(k)];
            if (ci.charWidth <= 0.0f || ci.line < 0 || ci.line >= static_cast<int>(lines.size())) continue;
            const engine::UILineInfo& line = lines[static_cast<std::size_t>(ci.line)];
            // A hit box is as wide as the character's advance and as high as its line, not just
            // the drawn glyph. At 2 pixels per unit and no offset, a cursor at 40 with width 10
            // covers x from 20 to 25, edges included.
            const float x0 = ci.cursorPos.x * upp + _offset.x, x1 = x0 + ci.charWidth * upp;
            const float top = line.topY * upp + _offset.y, bottom = top - line.height * upp;
            if (p.x >= x0 && p.x <= x1 && p.y <= top && p.y >= bottom) return &tag;
        }
    }
    return nullptr;
}

// LinkAt needs the widget's own coordinates, so the screen position is converted first, with the
// canvas's event camera or with none when there is no canvas. Lua listeners run before host ones,
// and both get the value first, then the type.
void RichTextExt::OnPointerClick(engine::PointerEventData& eventData) {
    if (_hrefTagCount == 0 || !attached()) return;
    engine::RectTransform* rt = rectTransform();
    if (!rt) return;
    engine::Canvas* c = canvas();
    const engine::Camera* camera = c ? c->eventCamera() : nullptr;
    engine::Vector2 local;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, eventData.position, camera, local)) return;
    const HrefTagInfo* link = LinkAt(local);
    if (!link) return;
    // Copies: a listener may set another text.
    const std::string value = link->value, type = link->type;
    trigger::Walk(_listLuaLinkListener, "RichTextExt", "link", [&](LuaListener& l) { l.Invoke(value, type); });
    trigger::Walk(_listHostLinkListener, "RichTextExt", "link", [&](UIClickListener& l) { l.Invoke(value, type); });
}

void RichTextExt::OnDestroy() {
    // The Lua listeners need disposing, while the host list is only cleared; the base class is
    // torn down last.
    trigger::DisposeAll(_listLuaLinkListener);
    _listHostLinkListener.clear();
    engine::Text::OnDestroy();
}

}  // namespace Framework
