#pragma once
// A multicast event with the semantics of a C#-style event field: handlers are added in order
// (the same handler twice runs twice), removed by delegate equality (the last equal entry
// goes first), and a raise calls a snapshot of the handlers, so that handlers added or
// removed while it runs take effect from the next raise.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/core/Delegate.h"

namespace engine {

template <class... A>
class Event {
public:
    using Handler = Delegate<void(A...)>;

    void Add(const Handler& h) {
        if (h) handlers_.push_back(h);
    }
    void Remove(const Handler& h) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if (*it == h) {
                handlers_.erase(std::next(it).base());
                return;
            }
        }
    }
    Event& operator+=(const Handler& h) { Add(h); return *this; }
    Event& operator-=(const Handler& h) { Remove(h); return *this; }

    bool HasHandlers() const { return !handlers_.empty(); }
    std::size_t Count() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

    // Calls every handler of the moment of the raise, in order. An error raised by a handler
    // leaves the raise; the handlers after it are not called.
    void Invoke(A... args) const {
        if (handlers_.empty()) return;
        if (handlers_.size() == 1) {
            Handler only = handlers_.front();
            only(args...);
            return;
        }
        std::vector<Handler> snapshot = handlers_;
        for (const auto& h : snapshot) h(args...);
    }

private:
    std::vector<Handler> handlers_;
};

}  // namespace engine
