/*
 * Draws an on-screen keyboard and turns presses on it into text input. Layout computes the key
 * rectangles afresh from the window size, and both Draw and Pointer use it, so what is seen and
 * what is hit agree. A press that Pointer takes is remembered as a key index until its release,
 * which calls Press if it lands on the same key; Press hands the result to engine::Input. Rendered
 * labels are the only drawing data kept between frames.
 */
#include "app/KeyboardPanel.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/Font.h"
#include "engine/ui/Input.h"

namespace host {

namespace {

struct RowKey {
    std::string label;
    std::string text;
    KeyboardPanel::Key::Kind kind;
    float units;  // width in key widths
};

using K = KeyboardPanel::Key::Kind;

std::vector<std::vector<RowKey>> Rows() {
    // Splits the string byte by byte, so it suits one-byte characters only; the Chinese labels are
    // added as whole strings below.
    auto letters = [](const char* chars) {
        std::vector<RowKey> row;
        for (const char* c = chars; *c; ++c) row.push_back({std::string(1, *c), std::string(1, *c), K::Text, 1.0f});
        return row;
    };
    std::vector<std::vector<RowKey>> rows{letters("1234567890"), letters("qwertyuiop"), letters("asdfghjkl"),
                                          letters("zxcvbnm")};
    // Seven letters and a two-unit key make nine units, as wide as the nine-letter row above.
    rows[3].push_back({"删除", "", K::Backspace, 2.0f});
    rows.push_back({{",", ",", K::Text, 1.0f}, {"空格", " ", K::Text, 6.0f}, {".", ".", K::Text, 1.0f},
                    {"完成", "", K::Submit, 2.0f}});
    return rows;
}

}  // namespace

KeyboardPanel::~KeyboardPanel() {
    for (auto& [key, surface] : labels_) SDL_FreeSurface(surface);
}

bool KeyboardPanel::shown() const { return enabled_ && engine::Input::textInputActive(); }

// Negative heights count as 0. The panel's top edge comes from this one rounding everywhere, so
// drawing, hit tests and the visible height meet at the same pixel: 1000 gives 420.
int KeyboardPanel::HeightFor(int windowHeight) {
    return static_cast<int>(std::lround(static_cast<double>(std::max(windowHeight, 0)) * HeightFraction));
}

int KeyboardPanel::VisibleHeight(int windowHeight) const {
    return shown() ? windowHeight - HeightFor(windowHeight) : windowHeight;
}

std::vector<KeyboardPanel::Key> KeyboardPanel::Layout(int width, int height) {
    const int ph = HeightFor(height);
    const int top = height - ph;
    const auto rows = Rows();
    // For an 800 x 1000 window the panel is 420 high, the gap 10.5, a row (420 - 6 * 10.5) / 5 =
    // 71.4 and a unit (800 - 11 * 10.5) / 10 = 68.45. The six-unit space bar is then 6 * 68.45 + 5
    // * 10.5 = 463.2 wide.
    const float gap = std::max(2.0f, static_cast<float>(ph) * 0.025f);
    const float rowHeight = (static_cast<float>(ph) - gap * static_cast<float>(rows.size() + 1)) / static_cast<float>(rows.size());
    // Ten keys and their gaps fill the width.
    const float unit = (static_cast<float>(width) - gap * 11.0f) / 10.0f;
    std::vector<Key> keys;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A key of n widths spans the n - 1 gaps inside it too.
        float rowWidth = gap * static_cast<float>(rows[r].size() - 1);
        for (const RowKey& k : rows[r]) rowWidth += k.units * unit + gap * (k.units - 1.0f);
        // Centres rows narrower than ten units.
        float x = (static_cast<float>(width) - rowWidth) * 0.5f;
        const float y = static_cast<float>(top) + gap + static_cast<float>(r) * (rowHeight + gap);
        for (const RowKey& k : rows[r]) {
            const float w = k.units * unit + gap * (k.units - 1.0f);
            Key key;
            key.label = k.label;
            key.text = k.text;
            key.kind = k.kind;
            key.rect = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(std::lround(w)),
                        static_cast<int>(std::lround(rowHeight))};
            keys.push_back(std::move(key));
            x += w + gap;
        }
    }
    return keys;
}

// The result points into keys, so it is valid only while that vector lives unchanged. A
// rectangle's right and bottom edges are outside it; a point in a gap gives null.
const KeyboardPanel::Key* KeyboardPanel::KeyAt(const std::vector<Key>& keys, int x, int y) {
    const SDL_Point p{x, y};
    for (const Key& k : keys)
        if (SDL_PointInRect(&p, &k.rect)) return &k;
    return nullptr;
}

void KeyboardPanel::Press(const Key& key) {
    switch (key.kind) {
        case Key::Kind::Text: engine::Input::InjectText(key.text); break;
        case Key::Kind::Backspace: engine::Input::InjectTextBackspace(); break;
        case Key::Kind::Submit: engine::Input::InjectTextSubmit(); break;
    }
}

bool KeyboardPanel::Pointer(bool down, int x, int y, int width, int height) {
    if (!down && holding_) {
        // The release of a press the panel took is the panel's, wherever it happens.
        holding_ = false;
        const auto keys = Layout(width, height);
        const Key* k = KeyAt(keys, x, y);
        // The layout is new, so the held key is matched by index, which holds across a resize
        // because the key order is fixed. Sliding to another key before release types nothing.
        if (k && pressed_ >= 0 && k == &keys[static_cast<std::size_t>(pressed_)]) Press(*k);
        pressed_ = -1;
        return true;
    }
    // A release without a held press is left to the app, even over the panel, so a drag begun in
    // the app ends there.
    if (!down || !shown() || y < height - HeightFor(height)) return false;
    const auto keys = Layout(width, height);
    const Key* k = KeyAt(keys, x, y);
    // A press in a gap is held with -1: the panel still takes it and its release, but nothing is
    // typed.
    pressed_ = k ? static_cast<int>(k - keys.data()) : -1;
    holding_ = true;
    return true;
}

// The cache owns the surface, so callers must not free it. The size is part of the key, since a
// resize changes it. A failed rendering is stored as null and not tried again; Draw then leaves
// the key blank.
SDL_Surface* KeyboardPanel::Label(const std::string& text, int size) {
    auto it = labels_.find({text, size});
    if (it != labels_.end()) return it->second;
    SDL_Surface* s = nullptr;
    if (TTF_Font* font = engine::Font::Fallback()->Handle(size)) s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{40, 44, 52, 255});
    labels_[{text, size}] = s;
    return s;
}

void KeyboardPanel::Draw(SDL_Renderer* renderer, int width, int height) {
    if (!renderer || !shown()) return;
    const int ph = HeightFor(height);
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    // Every fill is opaque: without blending the software renderer fills several times faster.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    const SDL_Rect panel{0, height - ph, width, ph};
    SDL_SetRenderDrawColor(renderer, 208, 212, 220, 255);
    SDL_RenderFillRect(renderer, &panel);
    const auto keys = Layout(width, height);
    // Integer arithmetic: a key 71 pixels high gives 71 * 45 / 100 = 31.
    const int labelSize = std::max(8, keys.empty() ? 8 : keys.front().rect.h * 45 / 100);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        SDL_Rect shadow = k.rect;
        shadow.y += std::max(1, k.rect.h / 24);
        SDL_SetRenderDrawColor(renderer, 150, 156, 168, 255);
        SDL_RenderFillRect(renderer, &shadow);
        const bool special = k.kind != Key::Kind::Text;
        const bool held = holding_ && static_cast<int>(i) == pressed_;
        if (held) SDL_SetRenderDrawColor(renderer, 180, 186, 198, 255);
        else if (special) SDL_SetRenderDrawColor(renderer, 172, 180, 194, 255);
        else SDL_SetRenderDrawColor(renderer, 252, 252, 254, 255);
        SDL_RenderFillRect(renderer, &k.rect);
        if (SDL_Surface* s = Label(k.label, labelSize)) {
            if (SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s)) {
                const SDL_Rect at{k.rect.x + (k.rect.w - s->w) / 2, k.rect.y + (k.rect.h - s->h) / 2, s->w, s->h};
                SDL_RenderCopy(renderer, t, nullptr, &at);
                // The texture lasts for this copy only; its surface stays in the cache.
                SDL_DestroyTexture(t);
            }
        }
    }
    // Gives the renderer back with the blend mode it came with.
    SDL_SetRenderDrawBlendMode(renderer, mode);
}

}  // namespace host
