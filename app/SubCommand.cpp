#include "app/SubCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <stdexcept>

namespace host {

std::vector<SubCommand>& SubCommands() {
    static std::vector<SubCommand> commands;
    return commands;
}

std::vector<SubCommand>& PackVerbs() {
    static std::vector<SubCommand> verbs;
    return verbs;
}

const char* Version() { return QB_VERSION; }

namespace {

std::vector<SubCommand> Sorted(std::vector<SubCommand> list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return list;
}

// "quillbay pack archive": the names of the commands the parse reached, from the root down.
std::string CommandPath(const CLI::App& root) {
    std::string path = root.get_name();
    const CLI::App* at = &root;
    for (;;) {
        auto parsed = at->get_subcommands();
        if (parsed.empty()) return path;
        at = parsed.front();
        path += " " + at->get_name();
    }
}

// The deepest command that the parse reached.
const CLI::App* Deepest(const CLI::App& root) {
    const CLI::App* at = &root;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    return at;
}

// A word where a command name belongs that names none of the commands below parent, if so.
std::string UnknownCommand(const CLI::App& parent, const std::vector<std::string>& argv, std::size_t at) {
    if (at >= argv.size() || argv[at].empty() || argv[at].front() == '-') return {};
    for (const CLI::App* sub : parent.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == argv[at]) return {};
    return argv[at];
}

int UsageError(const std::string& path, const std::string& message) {
    std::cerr << path << ": " << message << "\nRun \"" << path << " --help\" for the usage.\n";
    std::cerr.flush();
    return 2;
}

// Adds the commands of list below parent, each with its action kept in actions, and a "help"
// command that prints the parent's help.
void AddCommands(CLI::App& parent, const std::vector<SubCommand>& list, std::map<const CLI::App*, SubCommand::Action>& actions) {
    for (const auto& c : Sorted(list)) {
        CLI::App* sub = parent.add_subcommand(c.name, c.summary);
        actions[sub] = c.define(*sub);
    }
    parent.add_subcommand("help", "show this help");
    parent.require_subcommand(1);
}

}  // namespace

int RunSubCommand(const std::vector<std::string>& argv) {
    CLI::App app("The Quillbay shell: runs an app package, serves content for development, and builds content.",
                 "quillbay");
    app.set_version_flag("--version", std::string("quillbay ") + Version());
    std::map<const CLI::App*, SubCommand::Action> actions;
    // The content tools are verbs of one command.
    CLI::App* pack = app.add_subcommand("pack", "content tools: hot-update archives, catalogues, bundles");
    AddCommands(*pack, PackVerbs(), actions);
    pack->footer("\"quillbay pack <verb> --help\" tells the arguments of a verb.");
    AddCommands(app, SubCommands(), actions);
    app.footer("\"quillbay <command> --help\" tells the arguments and options of a command.");

    if (std::string word = UnknownCommand(app, argv, 0); !word.empty()) return UsageError("quillbay", "unknown command \"" + word + "\"");
    if (!argv.empty() && argv[0] == "pack")
        if (std::string word = UnknownCommand(*pack, argv, 1); !word.empty())
            return UsageError("quillbay pack", "unknown verb \"" + word + "\"");

    std::vector<std::string> reversed(argv.rbegin(), argv.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Success& e) {  // --help, --version
        // The root's help text is that of the command the parse reached, named from the root.
        std::cout << (dynamic_cast<const CLI::CallForVersion*>(&e) ? std::string(e.what()) + "\n" : app.help());
        std::cout.flush();
        return 0;
    } catch (const CLI::ParseError& e) {
        return UsageError(CommandPath(app), e.what());
    }

    const CLI::App* chosen = Deepest(app);
    const std::string path = CommandPath(app);
    if (chosen->get_name() == "help") {
        const CLI::App* parent = chosen->get_parent();
        std::cout << parent->get_formatter()->make_help(parent, path.substr(0, path.size() - 5), CLI::AppFormatMode::Normal);
        std::cout.flush();
        return 0;
    }
    try {
        return actions.at(chosen)();
    } catch (const std::invalid_argument& e) {
        std::fflush(stdout);
        return UsageError(path, e.what());
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << path << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace host
