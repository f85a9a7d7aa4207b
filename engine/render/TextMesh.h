#pragma once
// A text drawn in the 2D scene (outside the UI canvas), in one colour. It is drawn by the
// renderer on the same object.
#include <string>
#include <utility>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"

namespace engine {

class TextMesh : public Component {
public:
    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    float characterSize() const { return characterSize_; }
    void SetCharacterSize(float size) { characterSize_ = size; }

private:
    std::string text_;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    float characterSize_ = 1.0f;
};

}  // namespace engine
