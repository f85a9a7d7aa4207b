#pragma once
// A command made of ordered groups of commands. The commands of one group run side by side;
// the next group starts in the call in which the last command of the current group completes.
// The macro fails when a group ends with any failed command (after the whole group has
// completed, later groups are not started) and succeeds when its last group succeeds.
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/core/Command.h"

namespace Framework {

class MacroCommand : public Command {
public:
    using Group = std::vector<std::shared_ptr<Command>>;

    MacroCommand() = default;

    // Appends a group holding only command.
    void AddComand(std::shared_ptr<Command> command);
    // Appends commands as one group. A group must hold at least one command, and no null.
    void AddParallelCommands(Group commands);

    // The handler the macro adds to each running child.
    void OnChildCommandCompleted(Command& child);

    std::int32_t groupCount() const { return static_cast<std::int32_t>(_listCommand.size()); }
    std::int32_t currentIndex() const { return _currentIndex; }

protected:
    // Starts group 0. A macro without groups cannot start.
    void StartCommand() override;
    // Stops the children of the current group that are still running.
    void StopCommand() override;

private:
    void StartNextCommand();
    CompletedHandler ChildHandler() { return CompletedHandler::Bind<&MacroCommand::OnChildCommandCompleted>(this); }

    std::vector<Group> _listCommand;
    std::int32_t _currentIndex = 0;
    std::int32_t _semaphore = 0;
};

}  // namespace Framework
