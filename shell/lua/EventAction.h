#pragma once
// The listener list of an event without arguments (a live walk, nothing caught; see
// ListenerList.h).
#include "shell/lua/ListenerList.h"

namespace Framework {

class EventAction : public ListenerList<Dispatch::Live> {};

}  // namespace Framework
