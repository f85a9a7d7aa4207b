#pragma once
// The listener list of an event with one argument of type T: a snapshot raise that logs what
// a listener throws and goes on (see ListenerList.h).
#include "shell/lua/ListenerList.h"

namespace Framework {

template <class T>
class EventActionT1 : public ListenerList<Dispatch::Snapshot, T> {};

}  // namespace Framework
