#pragma once
// Tints its object's whole UI sub-tree (UIAddColor on every graphic: each colour multiplied
// by the tint) while enabled, following children that come and go; see UIEffectFilter for
// the scheme. SetAddColor re-tints the whole sub-tree at once. Visible to Lua.
#include "engine/assets/Color.h"
#include "shell/ui/UIAddColor.h"
#include "shell/ui/UIEffectFilter.h"

namespace Framework {

class UIAddColorFilter : public UIEffectFilter<UIAddColorFilter, UIAddColor> {
public:
    engine::Color addColor() const { return _addColor; }
    // Stores color, gives it to the object's UIAddColor and then, from the last child to the
    // first, to every child's filter.
    void SetAddColor(engine::Color color);

protected:
    void SetupEffect(UIAddColor& effect) override { effect.SetAddColor(_addColor); }
    void SetupChild(UIAddColorFilter& child) override { child.SetAddColor(_addColor); }

private:
    engine::Color _addColor{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Framework
