#pragma once
// Script-facing registration of the audio: Framework.AudioManager (its playing, stopping and
// channel operations, and instance), Framework.AudioPlayer (what PlaySound returns) and the
// engine's Engine.AudioClip (what a loaded clip's handle holds).
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindAudio(engine::script::LuaState& lua);
}
