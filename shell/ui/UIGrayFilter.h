#pragma once
// Greys its object's whole UI sub-tree (UIGray on every graphic) while enabled, following
// children that come and go; see UIEffectFilter for the scheme. Visible to Lua; scripts add
// it with SceneObjectUtil.AddComponent and switch it with `enabled`.
#include "shell/ui/UIEffectFilter.h"
#include "shell/ui/UIGray.h"

namespace Framework {

class UIGrayFilter : public UIEffectFilter<UIGrayFilter, UIGray> {};

}  // namespace Framework
