/*
 * Rebuilds the argument list for each call, then passes a copy to the delegate.
 */
#include "shell/lua/UIClickListener.h"

namespace Framework {

UIClickListener::UIClickListener(Callback callback, std::optional<engine::ValueList> args)
    : _callback(std::move(callback)), _args(std::move(args)) {
    _listArg.reserve(20);
}

void UIClickListener::PushArgs() {
    _listArg.clear();
    if (_args) _listArg.insert(_listArg.end(), _args->begin(), _args->end());
}

void UIClickListener::Invoke() {
    PushArgs();
    Call();
}

void UIClickListener::Call() {
    if (!_callback) return;
    // A separate copy, because a delegate that invokes this listener again clears the member list.
    const engine::ValueList array(_listArg.begin(), _listArg.end());
    _callback(array);
}

}  // namespace Framework
