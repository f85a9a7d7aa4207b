#pragma once
// The characters of a text with their rich-text settings, as the UI text and the text mesh
// read them: <b>, <i>, <size=N> (1 to Font::kMaxSize) and <color=#RRGGBB[AA] or a name>, each
// closed by its </...>, nested; a tag that is malformed or not closed by the right name stays
// in the text as characters. Invalid UTF-8 reads as U+FFFD.
//
// The UI text's generator (ParseMarked) also knows <quad size=N ...> (or <quad .../>): an
// inline square of N units (a decimal number above 0, at most Font::kMaxSize), which takes the
// place of the tag's first character and draws nothing by itself; its other attributes are the
// caller's (a rich text names the sprite drawn there). Attribute values may be quoted with " or
// ' (then they may hold spaces and any characters but the quote) or stand bare.
//
// ParseMarked keeps where every character came from: Char::source is the position of the
// character in the text, counted in characters (code points), and the characters of the tags
// it consumed are listed as markup spans, so that a generator can give every character of the
// text a place, markup included.
//
// With rich text on, the code point LiteralLessThan (U+FDD0, a Unicode noncharacter, which
// is kept for a program's own use and stands for no character of any text) is drawn as a '<'
// that opens no tag. A converter that writes a person's text among tags (the rich-text
// component's markup) puts it in place of every '<' of that text: the text is then drawn as
// it was given, one character for one, and nothing in it can open a tag.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/ui/Font.h"

namespace engine {

class RichText {
public:
    struct Char {
        std::uint32_t cp = 0;
        int size = -1;  // -1: the text's size
        FontStyle style = FontStyle::Normal;
        bool hasColor = false;
        Color color;
        std::uint32_t source = 0;  // position in the text, in characters
        float quad = 0.0f;         // > 0: an inline square of this size (units), not a glyph
    };
    // Characters of a tag that the parse consumed: [begin, end) in characters of the text.
    // A closing tag (and the rest of a quad tag after its square) belongs with the character
    // before it; an opening tag with the character after it (charIndex, the number of Chars
    // before the span).
    struct Markup {
        std::uint32_t begin = 0, end = 0;
        std::uint32_t charIndex = 0;
        bool closing = false;
    };
    struct Parsed {
        std::vector<Char> chars;
        std::vector<Markup> markup;
        std::uint32_t characterCount = 0;  // characters (code points) of the whole text
    };
    static constexpr std::uint32_t LiteralLessThan = 0xFDD0;
    static constexpr std::string_view LiteralLessThanUtf8 = "\xEF\xB7\x90";
    // A colour as the <color=...> tag reads it: #RRGGBB, #RRGGBBAA or a name (any case).
    static bool ParseColor(std::string_view value, Color& out);
    // rich off: every character as it stands, in baseStyle.
    static std::vector<Char> Parse(const std::string& text, bool rich, FontStyle baseStyle);
    // The same with the markup spans and <quad> (see above).
    static Parsed ParseMarked(const std::string& text, bool rich, FontStyle baseStyle);
    // The number of characters (code points, a malformed byte counting as one) of a text.
    static std::uint32_t CountCharacters(std::string_view text);
    // The text with every byte that does not begin a well-formed sequence replaced by U+FFFD
    // (the characters the parse reads), unchanged when it is well formed.
    static std::string ValidUtf8(std::string_view text);
};

}  // namespace engine
