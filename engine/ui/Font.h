#pragma once
// A font for UI texts, measured and rasterised with FreeType through SDL2_ttf. A font is
// loaded once from a file or from bytes (a font inside a bundle) and opened at every size a
// text asks for. Glyphs the font does not have are taken from the engine's fallback font,
// WenQuanYi Micro Hei, which covers Latin and Chinese texts.
//
// A font that does not load logs one error naming it and why, and measures with the fallback
// font, so texts that use it still lay out. Should the fallback font itself be missing, texts
// are measured with fixed metrics (half an em for narrow, one em for wide characters).
//
// Sizes are in pixels of the text's own space; metrics are rounded as FreeType gives them.
//
// The dynamic font texture. Every glyph a text lays out (a code point at a size and style)
// takes a cell of its bitmap's size, with one pixel of padding, in its font's glyph atlas, packed
// in shelves of a square of atlasLimit() pixels a side (DefaultAtlasLimit, 2048, unless set for
// the font or for all fonts). A text asks for its glyphs each time it is laid out
// (RequestCharacters). When they no longer fit beside the glyphs already there, the atlas is
// rebuilt with that text's glyphs alone (the others are asked for again by their texts); when
// even those do not fit, the atlas cannot be updated: the text is still laid out, and the font
// logs the error
//   Failed to update dynamic font texture of font "<fontName>": <n> glyphs at sizes <a>-<b>
//   need more room than its <L>x<L> atlas
// A font that did not load (measured with the fallback or with fixed metrics) keeps no atlas.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

struct _TTF_Font;

namespace engine {

enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class Font : public Asset {
public:
    struct Glyph {
        float minX = 0, maxX = 0, minY = 0, maxY = 0;  // box relative to the pen on the baseline
        float advance = 0;
        const Font* source = nullptr;                   // the font that drew it (this or the fallback)
    };
    struct LineMetrics {
        float ascent = 0;      // above the baseline
        float descent = 0;     // below the baseline (positive)
        float lineHeight = 0;  // baseline to baseline
    };

    static constexpr const char* kFallbackPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    static constexpr const char* kFallbackName = "WenQuanYi Micro Hei";
    static constexpr int kMaxSize = 500;
    static constexpr int kDefaultAtlasLimit = 2048;

    // One glyph a text draws.
    struct GlyphUse {
        std::uint32_t codepoint = 0;
        int size = 0;
        FontStyle style = FontStyle::Normal;
    };
    struct AtlasInfo {
        int limit = 0;        // pixels a side
        int glyphs = 0;       // glyphs held now
        int usedHeight = 0;   // pixels of the height taken by shelves
        int rebuilds = 0;     // times the atlas was rebuilt for one text's glyphs
        int failures = 0;     // requests that did not fit even alone
    };

    // The engine's fallback font (loaded on first use).
    static std::shared_ptr<Font> Fallback();
    // A font from a file. Never null: a file that does not load gives a font whose error()
    // says why and that measures with the fallback font.
    static std::shared_ptr<Font> LoadFile(const std::string& path);
    // A font from the bytes of a font file (TrueType, OpenType, TrueType collection).
    static std::shared_ptr<Font> FromBytes(std::string name, Bytes bytes);
    // By name: "" and the names of the built-in fonts ("Arial", "LegacyRuntime",
    // kFallbackName) give the fallback font; a path of a file loads it (kept per path).
    static std::shared_ptr<Font> Find(const std::string& nameOrPath);

    ~Font() override;

    bool loaded() const { return loaded_; }
    const std::string& error() const { return error_; }
    // The name texts know the font by: the last part of name() without its extension
    // ("Assets/Fonts/FZKTJW.ttf" gives "FZKTJW").
    std::string fontName() const;

    // The side of the glyph atlas: this font's own limit when set (> 0), else DefaultAtlasLimit().
    int atlasLimit() const;
    // 0 or less goes back to the default limit. A smaller limit takes effect at the next request.
    void SetAtlasLimit(int pixels);
    static int DefaultAtlasLimit();
    // For every font without a limit of its own (tests); 0 or less restores kDefaultAtlasLimit.
    static void SetDefaultAtlasLimit(int pixels);
    // Puts the glyphs into the atlas (see above); false, with the error logged, when they do not
    // fit even in an atlas of their own. Glyphs that draw nothing (blanks) take no room.
    bool RequestCharacters(const std::vector<GlyphUse>& glyphs) const;
    AtlasInfo atlas() const;

    LineMetrics Line(int size) const;
    // The glyph of a code point at a size and style, from this font or the fallback font.
    const Glyph& GetGlyph(std::uint32_t codepoint, int size, FontStyle style = FontStyle::Normal) const;
    float Kerning(std::uint32_t left, std::uint32_t right, int size) const;
    bool HasGlyph(std::uint32_t codepoint) const;

    // The SDL2_ttf font of a size and style, for the renderer; null when the font is not loaded.
    _TTF_Font* Handle(int size, FontStyle style = FontStyle::Normal) const;

    const char* TypeName() const override { return "Font"; }

protected:
    void OnDestroy() override;

private:
    Font() = default;
    void Open(std::string name, Bytes bytes);
    const Font* Measurer() const;  // this when loaded, else the fallback (or null)
    static int ClampSize(int size);

    Bytes data_;
    bool loaded_ = false;
    std::string error_;
    mutable std::unordered_map<int, _TTF_Font*> handles_;
    mutable std::unordered_map<std::uint64_t, Glyph> glyphs_;

    // The glyph atlas: shelves filled left to right, each as high as its first glyph.
    struct Shelf {
        int y = 0, height = 0, used = 0;
    };
    bool Place(int w, int h) const;
    void ClearAtlas() const;
    int atlasLimit_ = 0;
    mutable int atlasSide_ = 0;  // the limit the atlas was packed for
    mutable std::vector<Shelf> shelves_;
    mutable std::unordered_set<std::uint64_t> inAtlas_;
    mutable int atlasRebuilds_ = 0;
    mutable int atlasFailures_ = 0;
};

}  // namespace engine
