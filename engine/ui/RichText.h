#pragma once
// The characters of a text with their rich-text settings, as the UI text and the text mesh
// read them: <b>, <i>, <size=N> (1 to Font::kMaxSize) and <color=#RRGGBB[AA] or a name>, each
// closed by its </...>, nested; a tag that is malformed or not closed by the right name stays
// in the text as characters. Invalid UTF-8 reads as U+FFFD.
#include <cstdint>
#include <string>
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
    };
    // rich off: every character as it stands, in baseStyle.
    static std::vector<Char> Parse(const std::string& text, bool rich, FontStyle baseStyle);
};

}  // namespace engine
