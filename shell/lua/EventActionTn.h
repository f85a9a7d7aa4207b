#pragma once
// The listener list of an event with one array of objects, dispatched like EventAction (a live
// walk, nothing caught). A Lua listener receives the array as one argument (an Engine.List)
// after its call object.
#include "engine/core/Value.h"
#include "shell/lua/ListenerList.h"

namespace Framework {

class EventActionTn : public ListenerList<Dispatch::Live, engine::ValueList> {};

}  // namespace Framework
