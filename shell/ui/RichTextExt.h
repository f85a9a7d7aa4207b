#pragma once
// A UI text whose text is written in the app's own small XML markup:
//
//   <b>bold</b> <i>italic</i> <font size="40" color="red">big and red</font>
//   <u>underlined</u> <a type="word" value="apple">a link</a>
//   an inline sprite: <quad type="sprite" value="star" size="30"/>
//
// Setting text converts the markup into the text renderer's own tags (<b>, <i>, <size=N>,
// <color=...>, <quad ...>) and records three kinds of range in the converted text: underlines,
// links and inline sprites. The mesh is the converted text's, four vertices a character, with
// the sprites' squares blanked and one band under each underline; the sprites named by the
// quads' values are drawn in their squares, and a tap on a link's characters calls the link
// listeners with the link's value and type. Its preferred sizes are those of the converted
// text. Main thread only.
//
// Markup rules. The text is parsed as the content of "<richText>" + text + "</richText>" with
// the standard XML rules (pugixml): "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and character
// references stand for their characters, and text that is only white space between two
// elements is dropped (write "&#32;" to keep a space there). The elements are b, i, font (size
// and color, both optional, inserted as they stand), u, a (type required, value optional) and
// quad (type, value and size required; size a number above 0 and at most Font::kMaxSize).
// Anything else (another element, a comment, a CDATA section, a processing instruction),
// markup that is not well formed, or a text longer than MaxMarkupBytes is an error: SetText
// raises engine::FormatError naming the object and the problem with an excerpt of the text,
// and the element shows the text as it stands (cut at MaxMarkupBytes), without records.
//
// Sprites. A quad's value names its sprite: one given to SetSprite (or by the template's
// "sprites"), else the sprite or texture of that asset path in an open bundle, else of that
// path in the built-in resources. A name found nowhere logs one warning naming the object and
// the name; its square stays empty.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Value.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"
#include "shell/ui/TagInfo.h"
#include "shell/ui/TriggerListeners.h"

namespace pugi {
class xml_node;
}

namespace Framework {

class RichTextExt : public engine::Text, public engine::IPointerClickHandler {
public:
    static constexpr const char* BuildInBoldNodeStart = "<b>";
    static constexpr const char* BuildinBoldNodeEnd = "</b>";
    static constexpr const char* BuildInItalicsNodeStart = "<i>";
    static constexpr const char* BuildInItalicsNodeEnd = "</i>";
    static constexpr const char* BuildInSizeNodeStart = "<size={0}>";
    static constexpr const char* BuildInSizeNodeEnd = "</size>";
    static constexpr const char* BuildInColorNodeStart = "<color={0}>";
    static constexpr const char* BuildInColorNodeEnd = "</color>";
    static constexpr const char* XmlFormat = "<richText>{0}</richText>";
    static constexpr const char* IgnoreNode = "richText";
    static constexpr const char* BoldNode = "b";
    static constexpr const char* ItalicsNode = "i";
    static constexpr const char* FontNode = "font";
    static constexpr const char* TextNode = "#text";
    static constexpr const char* SpriteNode = "quad";
    static constexpr const char* HrefNode = "a";
    static constexpr const char* UnderlineNode = "u";
    static constexpr int UIVertexPerChar = 4;
    // The longest markup a rich text takes, in bytes.
    static constexpr std::size_t MaxMarkupBytes = 64 * 1024;

    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using HostCallback = trigger::HostCallback;
    using Args = std::optional<engine::ValueList>;

    // The rich text on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<RichTextExt> Get(const engine::Ref<engine::Transform>& transform);

    // Converts and stores the markup (see above); the same text again does nothing.
    void SetText(std::string value) override;
    float preferredWidth() const override;
    float preferredHeight() const override;

    // What the text renderer draws, and the records of the current text.
    const std::string& outputText() const { return _outputText; }
    // The text did not convert: it is shown as it stands.
    bool showsRawText() const { return _raw; }
    const std::vector<UnderlineTagInfo>& underlineTags() const { return _listUnderlineTag; }
    const std::vector<HrefTagInfo>& hrefTags() const { return _listHrefTag; }
    const std::vector<SpriteTagInfo>& spriteTags() const { return _listSpriteTag; }
    int underlineTagCount() const { return _underlineTagCount; }
    int hrefTagCount() const { return _hrefTagCount; }
    int spriteTagCount() const { return _spriteTagCount; }
    // How many times a text was converted (a text set again unchanged is not).
    int conversionCount() const { return _conversions; }

    // The mesh of the last build: quads of four vertices in the generator's order (top-left,
    // top-right, bottom-right, bottom-left), one per character with vertices, then one per
    // underline band; positions in the text's units.
    const std::vector<engine::UIVertex>& mesh() const { return _mesh; }
    const engine::TextGenerationSettings& textGenerationSettings() const { return _textGenerationSettings; }
    // Builds the mesh for the element's rect now (the canvas does it when it lays out).
    void BuildMesh() const;

    // The sprite a quad of that value shows (null: none).
    void SetSprite(const std::string& name, std::shared_ptr<engine::Sprite> sprite);
    std::shared_ptr<engine::Sprite> FindSprite(const std::string& name) const;

    // Link taps: Lua listeners are called as function(call object if present, fixed arguments...,
    // value, type); host listeners with (fixed arguments..., value, type). Registrations equal
    // to an existing one are ignored.
    void AddLinkListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaLinkListener, f, o, a);
    }
    void RemoveLinkListener(const LuaFunctionRef& f, const LuaTableRef& o) { trigger::RemoveLua(_listLuaLinkListener, f, o); }
    void AddLinkListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostLinkListener, f, a); }
    void RemoveLinkListener(const HostCallback& f) { trigger::RemoveHost(_listHostLinkListener, f); }
    // The link whose characters hold a point of the element's own space (pivot at the origin),
    // as the last mesh build placed them; null when none does.
    const HrefTagInfo* LinkAt(engine::Vector2 localPoint) const;

    bool PopulateText(engine::TextRun& run, const engine::Rect& rect) const override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnDestroy() override;

private:
    struct StringBuilder {
        std::string text;
        std::int32_t length = 0;  // characters (code points)
        void Clear() {
            text.clear();
            length = 0;
        }
        void Append(std::string_view s);
    };
    using Converter = void (RichTextExt::*)(const pugi::xml_node& node, StringBuilder& builder);

    void ParseText();
    void ClearTagList();
    void ParseNode(const pugi::xml_node& node, StringBuilder& builder);
    void ParseChildNodes(const pugi::xml_node& node, StringBuilder& builder);
    void ParseBold(const pugi::xml_node& node, StringBuilder& builder);
    void ParseItalics(const pugi::xml_node& node, StringBuilder& builder);
    void ParseFont(const pugi::xml_node& node, StringBuilder& builder);
    void ParseTextNode(const pugi::xml_node& node, StringBuilder& builder);
    void ParseUnderline(const pugi::xml_node& node, StringBuilder& builder);
    void ParseHref(const pugi::xml_node& node, StringBuilder& builder);
    void ParseSprite(const pugi::xml_node& node, StringBuilder& builder);
    UnderlineTagInfo& NewUnderline();
    HrefTagInfo& NewHref();
    SpriteTagInfo& NewSprite();
    // The conversion failed: the text is shown as it stands and the error names the object.
    [[noreturn]] void Fail(const std::string& problem, std::size_t offset);
    std::string WidgetName() const;
    void BuildMeshIn(const engine::Rect& rect) const;
    void AddUnderlines(float unitsPerPixel) const;

    std::unordered_map<std::string, Converter> mapType2parser;
    std::vector<UnderlineTagInfo> _listUnderlineTag;
    int _underlineTagCount = 0;
    std::vector<HrefTagInfo> _listHrefTag;
    int _hrefTagCount = 0;
    std::vector<SpriteTagInfo> _listSpriteTag;
    int _spriteTagCount = 0;
    StringBuilder _stringBuilder;
    std::string _outputText;
    bool _raw = false;
    int _conversions = 0;

    // The last mesh build.
    mutable engine::TextGenerationSettings _textGenerationSettings;
    mutable engine::TextGenerator _generator;
    mutable engine::TextGenerator _underlineGenerator;
    mutable engine::UIVertex _tempVerts[4];
    mutable std::vector<engine::UIVertex> _mesh;
    mutable int _charQuads = 0;
    mutable float _ppu = 1.0f;
    mutable engine::Vector2 _offset;

    mutable std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> _sprites;
    mutable std::unordered_set<std::string> _missingSprites;

    trigger::LuaList _listLuaLinkListener;
    trigger::HostList _listHostLinkListener;
};

}  // namespace Framework
