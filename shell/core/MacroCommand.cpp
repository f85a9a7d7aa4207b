#include "shell/core/MacroCommand.h"

#include <utility>

#include "engine/core/Errors.h"

namespace Framework {

void MacroCommand::AddComand(std::shared_ptr<Command> command) {
    if (!command) throw engine::ArgumentError("MacroCommand.AddComand: command is null");
    _listCommand.push_back(Group{std::move(command)});
}

void MacroCommand::AddParallelCommands(Group commands) {
    // An empty group would leave the macro waiting for a completion that never comes.
    if (commands.empty()) throw engine::ArgumentError("MacroCommand.AddParallelCommands: the group is empty");
    for (const auto& c : commands)
        if (!c) throw engine::ArgumentError("MacroCommand.AddParallelCommands: the group holds a null command");
    _listCommand.push_back(std::move(commands));
}

void MacroCommand::StartCommand() {
    if (_listCommand.empty()) throw engine::InvalidOperationError("MacroCommand has no command group to start");
    _currentIndex = 0;
    StartNextCommand();
}

void MacroCommand::StartNextCommand() {
    auto keepAlive = weak_from_this().lock();
    // A copy of the group: the children are held through the whole pass even if a child's
    // completion ends the macro.
    Group group = _listCommand[static_cast<std::size_t>(_currentIndex)];
    _semaphore = static_cast<std::int32_t>(group.size());
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        (*it)->completedEvent.Add(ChildHandler());
        (*it)->Start(_context);
    }
}

void MacroCommand::OnChildCommandCompleted(Command& child) {
    auto keepAlive = weak_from_this().lock();
    child.completedEvent.Remove(ChildHandler());
    --_semaphore;
    if (_semaphore > 0) return;

    const Group& group = _listCommand[static_cast<std::size_t>(_currentIndex)];
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        if ((*it)->status == Status::Fail) {
            OnCompleted(Status::Fail);
            return;
        }
    }
    ++_currentIndex;
    if (static_cast<std::size_t>(_currentIndex) < _listCommand.size()) {
        StartNextCommand();
    } else {
        OnCompleted(Status::Success);
    }
}

void MacroCommand::StopCommand() {
    if (_currentIndex < 0 || static_cast<std::size_t>(_currentIndex) >= _listCommand.size()) return;
    Group group = _listCommand[static_cast<std::size_t>(_currentIndex)];
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        Command& child = **it;
        if (child.status != Status::Runing) continue;
        child.completedEvent.Remove(ChildHandler());
        child.Stop();
    }
}

}  // namespace Framework
