/*
 * Calls one host callback with the arguments fixed at registration. Invoke rebuilds _listArg and
 * then lets its size choose the delegate kind; the overload with an event argument appends that
 * value between the two steps.
 */
#include "shell/lua/HostListener.h"

#include <exception>
#include <string>

#include "engine/log/Log.h"
#include "shell/lua/ListenerErrors.h"

namespace Core {

HostListener::HostListener(Callback callback, const void* targetObject, std::optional<engine::ValueList> args)
    : _callback(std::move(callback)), _targetObject(targetObject), _args(std::move(args)) {
    // clear() keeps this capacity, so assembling up to 20 arguments does not regrow the vector.
    _listArg.reserve(20);
}

bool HostListener::Equals(const Callback& callback, const void* targetObject) const {
    return _callback == callback && _targetObject == targetObject;
}

void HostListener::PushArgs() {
    // Without this, values of the previous call would pile up and change the count that selects
    // the delegate.
    _listArg.clear();
    if (_args) _listArg.insert(_listArg.end(), _args->begin(), _args->end());
}

void HostListener::InvokeWithArgs() {
    const engine::ValueList& a = _listArg;
    try {
        // One fixed argument plus an event argument gives size 2, so only an Action2 is called;
        // for an Action1, get_if returns null and nothing happens.
        switch (a.size()) {
            case 0:
                if (auto* f = std::get_if<Action0>(&_callback); f && *f) (*f)();
                break;
            case 1:
                if (auto* f = std::get_if<Action1>(&_callback); f && *f) (*f)(a[0]);
                break;
            case 2:
                if (auto* f = std::get_if<Action2>(&_callback); f && *f) (*f)(a[0], a[1]);
                break;
            case 3:
                if (auto* f = std::get_if<Action3>(&_callback); f && *f) (*f)(a[0], a[1], a[2]);
                break;
            case 4:
                if (auto* f = std::get_if<Action4>(&_callback); f && *f) (*f)(a[0], a[1], a[2], a[3]);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        const Framework::CaughtException c = Framework::DescribeException(e);
        engine::Log::Error("Error invoking callback: " + c.text + (c.trace.empty() ? "" : "\n" + c.trace));
    }
}

void HostListener::Invoke() {
    PushArgs();
    InvokeWithArgs();
}

void HostListener::Dispose() {
    // With monostate held, get_if finds no action, so a later Invoke calls nothing.
    _callback = std::monostate{};
    _targetObject = nullptr;
    _args.reset();
}

}  // namespace Core
