/*
 * Multiplies a graphic's colour by a tint while enabled; the setter and the enable hooks all go
 * through UpdateColor.
 */
#include "shell/ui/UIAddColor.h"

namespace Framework {

void UIAddColor::Awake() {
    _graphic = GetComponent<engine::Graphic>();
    if (!_graphic) return;
    _sourceColor = _graphic->color();
    _isAddColor = true;
    UpdateColor();
}

void UIAddColor::SetAddColor(engine::Color c) {
    _addColor = c;
    UpdateColor();
}

void UIAddColor::UpdateColor() {
    if (!_graphic) return;
    // Starts from the recorded colour each time, so tints never compound: 0.8 tinted by 0.5 stays
    // 0.4 however often this runs.
    _finalColor = _sourceColor;
    if (_isAddColor) {
        _finalColor.r *= _addColor.r;
        _finalColor.g *= _addColor.g;
        _finalColor.b *= _addColor.b;
        _finalColor.a *= _addColor.a;
    }
    _graphic->SetColor(_finalColor);
}

void UIAddColor::OnEnable() {
    if (!_graphic) return;
    _isAddColor = true;
    UpdateColor();
}

void UIAddColor::OnDisable() {
    if (!_graphic) return;
    _isAddColor = false;
    UpdateColor();
}

}  // namespace Framework
