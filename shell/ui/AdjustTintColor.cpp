#include "shell/ui/AdjustTintColor.h"

namespace Framework {

void AdjustTintColor::Awake() {
    _materialPropertyBlock = engine::MaterialPropertyBlock();
    _renderer = GetComponent<engine::Renderer>();
    if (!_renderer) return;
    // A material without "_Color" records white: switching the tint off then shows the
    // renderer as it was, not black.
    auto material = _renderer->sharedMaterial();
    if (material && material->HasColor(TintColorName)) _srcTintColor = material->GetColor(TintColorName);
}

void AdjustTintColor::Show(engine::Color color) {
    if (!_renderer) return;
    _materialPropertyBlock.SetColor(TintColorName, color);
    _renderer->SetPropertyBlock(_materialPropertyBlock);
}

void AdjustTintColor::SetTintColor(engine::Color color) {
    _tintColor = color;
    if (enabled()) Show(_tintColor);
}

void AdjustTintColor::OnEnable() { Show(_tintColor); }
void AdjustTintColor::OnDisable() { Show(_srcTintColor); }
void AdjustTintColor::OnDestroy() { _materialPropertyBlock.Clear(); }

}  // namespace Framework
