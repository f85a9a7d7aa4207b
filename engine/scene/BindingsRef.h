#pragma once
// Scene objects and components cross as weak handles (engine::Ref<T>); their conversion lives
// in engine/script/Stack.h, so that every binding file sees it. This header brings both.
#include "engine/scene/Ref.h"
#include "engine/script/Stack.h"
