/*
 * Loads fonts through SDL2_ttf, measures their glyphs and keeps account of which glyphs fit in
 * each font's atlas. Find, LoadFile and FromBytes all end in Open, which checks the bytes and sets
 * loaded_; the measuring methods then open sizes on demand through Handle and cache handles and
 * glyph metrics. The bytes in data_ back every open handle, so handles are closed before the bytes
 * go. GetGlyph records which font supplies a glyph, and RequestCharacters uses that to pack the
 * glyph in this font's atlas or pass it to the fallback font's. The atlas here is bookkeeping
 * only: shelves and keys, no pixels.
 */
#include "engine/ui/Font.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/log/Log.h"

namespace engine {

namespace {

// TTF_Init counts its calls, so the TTF_WasInit test keeps later fonts from raising the count.
bool InitTtf(std::string& error) {
    if (TTF_WasInit() > 0) return true;
    if (TTF_Init() != 0) {
        error = TTF_GetError();
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, Bytes& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}

// Tells which code points take a full em when no font can measure them. U+4E2D lies in
// 0x2E80-0xA4CF and is wide; "A" (0x41) is in none of the ranges and is narrow.
bool IsWide(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Packs a glyph's identity into one number: code point in bits 0-21, style in bits 22-23, size
// from bit 24 up. "A" (0x41) in bold at size 16 gives 0x10400041. Callers pass a clamped size, so
// equal glyphs get equal keys. Unicode ends at 0x10FFFF, which fits in the 22 bits.
std::uint64_t GlyphKeyOf(std::uint32_t codepoint, int size, FontStyle style) {
    return (static_cast<std::uint64_t>(size) << 24) | (static_cast<std::uint64_t>(style) << 22) | (codepoint & 0x3FFFFF);
}

// Read afresh by atlasLimit(), so a change reaches fonts that already exist at their next request.
int g_defaultAtlasLimit = Font::kDefaultAtlasLimit;

// FontStyle is used as two bits, 1 for bold and 2 for italic, so BoldAndItalic (3) sets both.
int TtfStyle(FontStyle s) {
    int st = TTF_STYLE_NORMAL;
    if (static_cast<int>(s) & 1) st |= TTF_STYLE_BOLD;
    if (static_cast<int>(s) & 2) st |= TTF_STYLE_ITALIC;
    return st;
}

}  // namespace

int Font::ClampSize(int size) { return std::clamp(size, 1, kMaxSize); }

std::shared_ptr<Font> Font::Fallback() {
    // The static runs its initialiser once, so a failed load is also kept: the file is not tried
    // again and the error is logged a single time. Callers therefore get a non-null font and must
    // look at loaded_.
    static std::shared_ptr<Font> fallback = [] {
        // The constructor is private, which rules out std::make_shared here.
        std::shared_ptr<Font> f(new Font());
        Bytes bytes;
        std::string error;
        if (!ReadFile(kFallbackPath, bytes, error)) {
            f->SetName(kFallbackName);
            f->error_ = "the fallback font \"" + std::string(kFallbackPath) + "\" could not be loaded: " + error +
                        "; texts are measured with fixed metrics (install fonts-wqy-microhei)";
            Log::Error(f->error_);
            return f;
        }
        f->Open(kFallbackName, std::move(bytes));
        if (!f->loaded_) {
            f->error_ = "the fallback font \"" + std::string(kFallbackPath) + "\" could not be loaded: " + f->error_ +
                        "; texts are measured with fixed metrics";
            Log::Error(f->error_);
        }
        return f;
    }();
    return fallback;
}

std::shared_ptr<Font> Font::LoadFile(const std::string& path) {
    std::shared_ptr<Font> f(new Font());
    Bytes bytes;
    std::string error;
    if (!ReadFile(path, bytes, error)) {
        f->SetName(path);
        f->error_ = error;
    } else {
        f->Open(path, std::move(bytes));
    }
    f->SetAssetPath(path);
    if (!f->loaded_) {
        // Wraps the short reason left by ReadFile or Open in the full message, so error() and the
        // log say the same.
        f->error_ = "the font \"" + path + "\" could not be loaded: " + f->error_ + "; its texts use the fallback font \"" +
                    kFallbackName + "\"";
        Log::Error(f->error_);
    }
    return f;
}

std::shared_ptr<Font> Font::FromBytes(std::string name, Bytes bytes) {
    std::shared_ptr<Font> f(new Font());
    // Open takes the name by move, so a copy is kept for the error message.
    std::string shown = name;
    f->Open(std::move(name), std::move(bytes));
    if (!f->loaded_) {
        f->error_ = "the font \"" + shown + "\" could not be loaded: " + f->error_ + "; its texts use the fallback font \"" +
                    kFallbackName + "\"";
        Log::Error(f->error_);
    }
    return f;
}

std::shared_ptr<Font> Font::Find(const std::string& nameOrPath) {
    if (nameOrPath.empty() || nameOrPath == "Arial" || nameOrPath == "Arial.ttf" || nameOrPath == "LegacyRuntime" ||
        nameOrPath == "LegacyRuntime.ttf" || nameOrPath == kFallbackName)
        return Fallback();
    // Keyed by the exact string, so two spellings of one path give two fonts. A font that failed
    // to load stays in the map while it is alive and is returned without another attempt; one that
    // is no longer alive is loaded anew and replaces its entry.
    static std::map<std::string, std::shared_ptr<Font>> byPath;
    auto it = byPath.find(nameOrPath);
    if (it != byPath.end() && it->second->IsAlive()) return it->second;
    auto f = LoadFile(nameOrPath);
    byPath[nameOrPath] = f;
    return f;
}

// Sets loaded_ only after the bytes have opened as a font; on the earlier returns error_ holds the
// bare reason, which the callers wrap and log.
void Font::Open(std::string name, Bytes bytes) {
    SetName(name);
    data_ = std::move(bytes);
    std::string error;
    if (!InitTtf(error)) {
        error_ = "FreeType could not be started: " + error;
        return;
    }
    if (data_.empty()) {
        error_ = "the font data is empty";
        return;
    }
    // The stream reads data_ in place without copying it, so data_ must not change or be freed
    // while a handle is open. The 1 passed below hands the stream to SDL2_ttf, which closes it;
    // the final 0 picks the first face of a collection.
    SDL_RWops* rw = SDL_RWFromConstMem(data_.data(), static_cast<int>(data_.size()));
    TTF_Font* probe = rw ? TTF_OpenFontIndexRW(rw, 1, 16, 0) : nullptr;
    if (!probe) {
        error_ = std::string("it is not a font FreeType can read (") + TTF_GetError() + ")";
        data_.clear();
        return;
    }
    // The probe is kept under the key Handle computes for size 16, Normal (16 * 4 + 0 = 64), so
    // that size is not opened twice.
    handles_[16 * 4] = probe;
    loaded_ = true;
}

Font::~Font() {
    // Runs before the members are destroyed, so data_ still exists while the handles close.
    // Entries can be null because Handle also stores failed opens.
    for (auto& [key, h] : handles_)
        if (h) TTF_CloseFont(h);
}

void Font::OnDestroy() {
    for (auto& [key, h] : handles_)
        if (h) TTF_CloseFont(h);
    // Emptying the map keeps the destructor from closing the same handles again. The bytes are
    // released only after this.
    handles_.clear();
    glyphs_.clear();
    ClearAtlas();
    data_.clear();
    loaded_ = false;
    // An earlier load error is kept, as it says more than the destruction does.
    if (error_.empty()) error_ = "the font has been destroyed";
}

_TTF_Font* Font::Handle(int size, FontStyle style) const {
    if (!loaded_) return nullptr;
    size = ClampSize(size);
    // Four keys per size, one for each style: size 16 bold is 65, size 17 normal is 68.
    int key = size * 4 + static_cast<int>(style);
    auto it = handles_.find(key);
    if (it != handles_.end()) return it->second;
    SDL_RWops* rw = SDL_RWFromConstMem(data_.data(), static_cast<int>(data_.size()));
    TTF_Font* h = rw ? TTF_OpenFontIndexRW(rw, 1, size, 0) : nullptr;
    if (h) TTF_SetFontStyle(h, TtfStyle(style));
    // A failed open is stored as null too, so it is not retried at each call.
    handles_[key] = h;
    return h;
}

// Returns null when the fallback font is not loaded either, the fallback asking for itself
// included; Line then uses fixed metrics.
const Font* Font::Measurer() const {
    if (loaded_) return this;
    const Font* fb = Fallback().get();
    return fb->loaded_ ? fb : nullptr;
}

Font::LineMetrics Font::Line(int size) const {
    size = ClampSize(size);
    const Font* m = Measurer();
    TTF_Font* h = m ? m->Handle(size) : nullptr;
    if (!h) {
        float s = static_cast<float>(size);
        // At size 20 this gives ascent 16, descent 4 and line height 24.
        return {s * 0.8f, s * 0.2f, s * 1.2f};
    }
    LineMetrics l;
    l.ascent = static_cast<float>(TTF_FontAscent(h));
    // SDL2_ttf reports the descent as a negative number; LineMetrics holds it as a positive
    // distance.
    l.descent = static_cast<float>(-TTF_FontDescent(h));
    l.lineHeight = static_cast<float>(TTF_FontLineSkip(h));
    return l;
}

// Asks this font alone, not the fallback. Coverage does not depend on size, so the handle opened
// by Open serves.
bool Font::HasGlyph(std::uint32_t codepoint) const {
    TTF_Font* h = loaded_ ? Handle(16) : nullptr;
    return h && TTF_GlyphIsProvided32(h, codepoint) != 0;
}

// Looks in this font first, then in the fallback, and caches the outcome, missing glyphs included.
// The returned reference stays valid while other glyphs are added, since an unordered_map does not
// move its elements, but not past OnDestroy, which clears the map.
const Font::Glyph& Font::GetGlyph(std::uint32_t codepoint, int size, FontStyle style) const {
    size = ClampSize(size);
    const std::uint64_t key = GlyphKeyOf(codepoint, size, style);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    const Font* source = nullptr;
    if (loaded_) {
        TTF_Font* h = Handle(size, style);
        if (h && TTF_GlyphIsProvided32(h, codepoint)) source = this;
    }
    if (!source) {
        const Font* fb = Fallback().get();
        if (fb != this && fb->loaded_) {
            TTF_Font* h = fb->Handle(size, style);
            if (h && TTF_GlyphIsProvided32(h, codepoint)) source = fb;
        }
    }
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (source && TTF_GlyphMetrics32(source->Handle(size, style), codepoint, &minx, &maxx, &miny, &maxy, &adv) == 0) {
        g = {static_cast<float>(minx), static_cast<float>(maxx), static_cast<float>(miny), static_cast<float>(maxy),
             static_cast<float>(adv), source};
    } else {
        // Nothing draws it: fixed metrics keep the layout going (the renderer draws a box).
        float s = static_cast<float>(size);
        // At size 20 a wide character gets a box 20 wide and 14 high and advances 20; a narrow one
        // gets half that width and advance.
        float adv2 = IsWide(codepoint) ? s : s * 0.5f;
        g = {0.0f, adv2, 0.0f, s * 0.7f, adv2, nullptr};
    }
    return glyphs_.emplace(key, g).first->second;
}

// Kerns only pairs this font has itself; a pair with a glyph from the fallback gets 0. The Normal
// handle is used whatever style the text has.
float Font::Kerning(std::uint32_t left, std::uint32_t right, int size) const {
    if (!loaded_) return 0.0f;
    TTF_Font* h = Handle(ClampSize(size));
    if (!h || !TTF_GlyphIsProvided32(h, left) || !TTF_GlyphIsProvided32(h, right)) return 0.0f;
    return static_cast<float>(TTF_GetFontKerningSizeGlyphs32(h, left, right));
}

// ---- the glyph atlas ----

std::string Font::fontName() const {
    const std::string& n = name();
    const std::size_t slash = n.find_last_of("/\\");
    std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // Only the last extension goes ("a.b.ttf" gives "a.b"), and a name that starts with its only
    // dot is kept whole.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

int Font::atlasLimit() const { return atlasLimit_ > 0 ? atlasLimit_ : g_defaultAtlasLimit; }
// 0 stands for "no limit of its own", which atlasLimit() tests for.
void Font::SetAtlasLimit(int pixels) { atlasLimit_ = pixels > 0 ? pixels : 0; }
int Font::DefaultAtlasLimit() { return g_defaultAtlasLimit; }
void Font::SetDefaultAtlasLimit(int pixels) { g_defaultAtlasLimit = pixels > 0 ? pixels : kDefaultAtlasLimit; }

// Both containers must go together: a key left in inAtlas_ without its shelf would count as
// placed. The counters and atlasSide_ stay.
void Font::ClearAtlas() const {
    shelves_.clear();
    inAtlas_.clear();
}

// Takes the first shelf that is high enough and has width left, else opens one below the last.
// With a side of 100 and one shelf 20 high and 90 used, a 15x18 cell does not fit there and opens
// a shelf at y 20, height 18. False leaves the shelves as they were.
bool Font::Place(int w, int h) const {
    const int side = atlasSide_;
    if (w > side || h > side) return false;
    for (Shelf& s : shelves_) {
        if (h <= s.height && side - s.used >= w) {
            s.used += w;
            return true;
        }
    }
    const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    if (top + h > side) return false;
    shelves_.push_back({top, h, w});
    return true;
}

Font::AtlasInfo Font::atlas() const {
    AtlasInfo a;
    a.limit = atlasLimit();
    a.glyphs = static_cast<int>(inAtlas_.size());
    a.usedHeight = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    a.rebuilds = atlasRebuilds_;
    a.failures = atlasFailures_;
    return a;
}

bool Font::RequestCharacters(const std::vector<GlyphUse>& glyphs) const {
    if (glyphs.empty()) return true;
    // Glyphs the fallback draws are packed in the fallback's own atlas, so one request can touch
    // two atlases.
    const Font* fallback = Fallback().get();
    // A font that did not load is measured and drawn with the fallback font: its glyphs are there.
    if (!loaded_) return fallback != this && fallback->loaded_ ? fallback->RequestCharacters(glyphs) : true;
    std::vector<GlyphUse> fromFallback;
    bool fits = true;
    {
        // atlasSide_ starts at 0 and the limit is positive, so the first request that gets here
        // sets the side. Later a changed limit, larger or smaller, empties the atlas, as its
        // shelves were laid out for the old side.
        if (atlasSide_ != atlasLimit()) {
            ClearAtlas();
            atlasSide_ = atlasLimit();
        }
        // The distinct glyphs of the request that this font draws, with their cells.
        struct Cell {
            std::uint64_t key;
            int w, h;
        };
        std::vector<Cell> cells;
        std::unordered_set<std::uint64_t> seen;
        int minSize = kMaxSize, maxSize = 0;
        for (const GlyphUse& use : glyphs) {
            const int size = ClampSize(use.size);
            const std::uint64_t key = GlyphKeyOf(use.codepoint, size, use.style);
            if (!seen.insert(key).second) continue;
            const Glyph& g = GetGlyph(use.codepoint, size, use.style);
            if (g.source != this) {
                // In the fallback font itself this list stays empty, so the call at the end
                // recurses one level at most. Glyphs without any source take no cell.
                if (g.source == fallback && fallback != this) fromFallback.push_back(use);
                continue;
            }
            const int w = static_cast<int>(std::ceil(g.maxX - g.minX));
            const int h = static_cast<int>(std::ceil(g.maxY - g.minY));
            if (w <= 0 || h <= 0) continue;
            // The extra pixel each way is the padding: a 7x10 bitmap takes an 8x11 cell.
            cells.push_back({key, w + 1, h + 1});
            minSize = std::min(minSize, size);
            maxSize = std::max(maxSize, size);
        }
        // Tallest first: shelves waste less.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.h > b.h; });
        // With onlyMissing, glyphs already held keep their place. It stops at the first cell that
        // does not fit, leaving those before it placed, which is why both failure paths below
        // clear the atlas.
        auto placeAll = [&](bool onlyMissing) {
            for (const Cell& c : cells) {
                if (onlyMissing && inAtlas_.count(c.key)) continue;
                if (!Place(c.w, c.h)) return false;
                inAtlas_.insert(c.key);
            }
            return true;
        };
        if (!placeAll(true)) {
            // Rebuilt for this text alone; the other texts ask for theirs again.
            ClearAtlas();
            ++atlasRebuilds_;
            if (!placeAll(false)) {
                // The partial packing is dropped, so the next request starts with an empty atlas.
                ClearAtlas();
                ++atlasFailures_;
                fits = false;
                const int side = atlasSide_;
                Log::Error("Failed to update dynamic font texture of font \"" + fontName() + "\": " +
                           std::to_string(cells.size()) + " glyphs at sizes " + std::to_string(minSize) + "-" +
                           std::to_string(maxSize) + " need more room than its " + std::to_string(side) + "x" +
                           std::to_string(side) + " atlas");
            }
        }
    }
    // Runs even when this font's own glyphs did not fit; the fallback logs its own failure under
    // its own name.
    if (!fromFallback.empty() && !fallback->RequestCharacters(fromFallback)) fits = false;
    return fits;
}

}  // namespace engine
