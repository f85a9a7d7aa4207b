/*
 * Runs a command's life cycle; the running status is set before StartCommand, so a completion
 * reported inside it is not overwritten.
 */
#include "shell/core/Command.h"

#include <utility>

namespace Framework {

void Command::Start(engine::Value context) {
    auto keepAlive = weak_from_this().lock();
    _context = std::move(context);
    status = Status::Runing;
    StartCommand();
}

void Command::Stop() {
    if (status != Status::Runing) return;
    auto keepAlive = weak_from_this().lock();
    StopCommand();
}

void Command::OnCompleted(Status result) {
    // Keeps a shared command alive if a completion handler drops its last owner.
    auto keepAlive = weak_from_this().lock();
    status = result;
    if (completedEvent.HasHandlers()) completedEvent.Invoke(*this);
}

}  // namespace Framework
