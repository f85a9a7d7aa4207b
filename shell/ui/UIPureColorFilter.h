#pragma once
// Paints its object's whole UI sub-tree in one flat colour (UIPureColor on every graphic)
// while enabled, following children that come and go; see UIEffectFilter for the scheme.
// SetPureColor recolours the whole sub-tree at once. Visible to Lua.
#include "engine/assets/Color.h"
#include "shell/ui/UIEffectFilter.h"
#include "shell/ui/UIPureColor.h"

namespace Framework {

class UIPureColorFilter : public UIEffectFilter<UIPureColorFilter, UIPureColor> {
public:
    engine::Color pureColor() const { return _pureColor; }
    // Stores color, gives it to the object's UIPureColor and then, from the last child to
    // the first, to every child's filter.
    void SetPureColor(engine::Color color);

protected:
    void SetupEffect(UIPureColor& effect) override { effect.SetColor(_pureColor); }
    void SetupChild(UIPureColorFilter& child) override { child.SetPureColor(_pureColor); }

private:
    engine::Color _pureColor{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Framework
