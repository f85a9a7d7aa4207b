#pragma once
// One asynchronous step of a start-up or update sequence. A command is started with a context
// object shared by every step of its sequence, works for as long as it needs (load callbacks,
// frame listeners) and reports its completion once, with a status, through completedEvent.
// Commands are held by std::shared_ptr; a command keeps itself alive while it raises its
// completion, so an owner may drop it from inside a completion handler.
#include <cstdint>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Value.h"

namespace Framework {

class Command : public std::enable_shared_from_this<Command> {
public:
    enum class Status : std::int32_t {
        Runing = 0,   // started and not completed yet, or never started
        Success = 1,
        Fail = 2,
    };
    using CompletedEvent = engine::Event<Command&>;
    using CompletedHandler = CompletedEvent::Handler;

    Command() = default;
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Raised once per completion, with the command itself.
    CompletedEvent completedEvent;
    // Current status; Runing after construction.
    Status status = Status::Runing;

    // Stores the context, marks the command running and begins its work. The command may
    // complete before Start returns.
    void Start(engine::Value context);
    // Abandons the work of a running command; a completed command is left alone. Neither the
    // status nor completedEvent is touched.
    void Stop();

    const engine::Value& context() const { return _context; }

protected:
    virtual void StartCommand() {}
    virtual void StopCommand() {}

    // Sets the status and raises completedEvent. Called once per run with Success or Fail.
    void OnCompleted(Status result);

    // The context as the shared object of type T it was given as; null when it is something
    // else.
    template <class T>
    std::shared_ptr<T> ContextAs() const {
        if (!_context.IsObject()) return nullptr;
        return _context.AsObject().As<T>();
    }

    engine::Value _context;
};

}  // namespace Framework
