#pragma once
// Tints the one UI graphic of its object while enabled: the graphic's colour is the colour
// recorded when the component was created, multiplied channel by channel (r, g, b and a) by
// addColor (white: unchanged). Disabling writes the recorded colour back. Usually put on a
// whole sub-tree by UIAddColorFilter. Without a graphic it does nothing.
#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphic.h"

namespace Framework {

class UIAddColor : public engine::Component {
public:
    engine::Color addColor() const { return _addColor; }
    void SetAddColor(engine::Color c);
    engine::Color sourceColor() const { return _sourceColor; }
    engine::Color finalColor() const { return _finalColor; }
    bool isAddColor() const { return _isAddColor; }
    void UpdateColor();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::Graphic> _graphic;
    engine::Color _sourceColor;
    engine::Color _addColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color _finalColor;
    bool _isAddColor = false;
};

}  // namespace Framework
