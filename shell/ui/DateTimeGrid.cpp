#include "shell/ui/DateTimeGrid.h"

#include <utility>

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

DateTimeGrid::DateTimeGrid(std::string desc, engine::Ref<engine::Text> text_, std::int32_t value)
    : text(std::move(text_)), _desc(std::move(desc)) {
    if (text)
        if (auto* rt = text->gameObject().rectTransform()) _y = rt->anchoredPosition().y;
    SetValue(value);
}

void DateTimeGrid::SetValue(std::int32_t value) {
    _value = value;
    if (text) text->SetText(GetForamtString(value));
}

std::string DateTimeGrid::GetForamtString(std::int32_t value) const {
    if (value == -1) return std::string();
    return std::to_string(value) + _desc;
}

void DateTimeGrid::SetY(float y) {
    _y = y;
    if (!text) return;
    if (auto* rt = text->gameObject().rectTransform()) rt->SetAnchoredPosition({rt->anchoredPosition().x, y});
}

void DateTimeGrid::MoveBy(float dy, const engine::Color& color) {
    SetY(_y + dy);
    SetColor(color);
}

void DateTimeGrid::SetColor(const engine::Color& color) {
    if (text) text->SetColor(color);
}

}  // namespace Framework
