#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// Framework.RichTextExt (a UI text in the app's markup; based on Engine.Text when the engine's
// UI is bound): Get(transform), text, preferredWidth, preferredHeight, outputText,
// AddLinkListener(function [, call object [, extra arguments]]) / RemoveLinkListener(function
// [, call object]) (called with value and type on a tap on a link), SetSprite(name, sprite),
// OnPointerClick(eventData). BindUI calls it.
void BindRichText(engine::script::LuaState& lua);
// Its component kind, and the template component "RichTextExt" (a Text's settings, "text" in
// the markup, "sprites" {name: {"asset": path}}); RegisterUIComponentKinds calls it.
void RegisterRichTextKinds();

}  // namespace Framework
