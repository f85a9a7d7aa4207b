#pragma once
// Sub-commands of the quillbay executable, parsed with CLI11. Each lives in a file of its own
// under app/ and registers itself with QB_SUBCOMMAND (or, for the content tools under
// "quillbay pack", with QB_PACK_VERB): a name, a one-line summary, and a function that declares
// the command's arguments and options on its CLI11 app and returns the action to run once they
// are parsed.
//
// Every command and verb answers -h/--help on standard output with exit code 0; "quillbay
// --version" prints the version. Options take "--name value" or "--name=value". A command line
// that does not parse is named on standard error with exit code 2; an action that throws
// std::invalid_argument exits with 2 as well, any other exception with 1.
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace host {

struct SubCommand {
    using Action = std::function<int()>;
    std::string name;
    std::string summary;  // one line: what it does
    std::function<Action(CLI::App& command)> define;
};

std::vector<SubCommand>& SubCommands();
std::vector<SubCommand>& PackVerbs();

// Parses argv (argv[0] is the sub-command's name, not the program's) and runs the action.
int RunSubCommand(const std::vector<std::string>& argv);

// The version of the shell, as "quillbay --version" prints it.
const char* Version();

struct SubCommandRegistrar {
    SubCommandRegistrar(std::vector<SubCommand>& list, SubCommand c) { list.push_back(std::move(c)); }
};

}  // namespace host

#define QB_SUBCOMMAND_CAT2(a, b) a##b
#define QB_SUBCOMMAND_CAT(a, b) QB_SUBCOMMAND_CAT2(a, b)
#define QB_SUBCOMMAND(...)                                                          \
    static ::host::SubCommandRegistrar QB_SUBCOMMAND_CAT(qb_subcommand_, __LINE__)( \
        ::host::SubCommands(), ::host::SubCommand{__VA_ARGS__})
#define QB_PACK_VERB(...)                                                          \
    static ::host::SubCommandRegistrar QB_SUBCOMMAND_CAT(qb_pack_verb_, __LINE__)( \
        ::host::PackVerbs(), ::host::SubCommand{__VA_ARGS__})
