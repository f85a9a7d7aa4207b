#pragma once
// Sub-commands of the quillbay executable. Each lives in a file of its own under app/ and
// registers itself with QB_SUBCOMMAND; main() dispatches on the first argument.
#include <functional>
#include <string>
#include <vector>

namespace host {

struct SubCommand {
    std::string name;
    std::string usage;    // one line: arguments and options
    std::string summary;  // one line: what it does
    std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<SubCommand>& SubCommands();
const SubCommand* FindSubCommand(const std::string& name);
int RunSubCommand(const std::vector<std::string>& argv);  // argv[0] is the sub-command name

struct SubCommandRegistrar {
    explicit SubCommandRegistrar(SubCommand c) { SubCommands().push_back(std::move(c)); }
};

// The content tools live under one sub-command, "pack", one verb each
// ("quillbay pack archive ...", "quillbay pack catalogue ..."). A verb registers with
// QB_PACK_VERB in its own file, exactly like a sub-command.
std::vector<SubCommand>& PackVerbs();
struct PackVerbRegistrar {
    explicit PackVerbRegistrar(SubCommand c) { PackVerbs().push_back(std::move(c)); }
};

// Option helpers shared by the sub-commands: "--name value" and "--flag".
struct Options {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> named;  // value empty for flags
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
};
// Parses args; names listed in valued take the next argument as their value. Throws
// std::invalid_argument naming an unknown option or a missing value.
Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags);

}  // namespace host

#define QB_SUBCOMMAND_CAT2(a, b) a##b
#define QB_SUBCOMMAND_CAT(a, b) QB_SUBCOMMAND_CAT2(a, b)
#define QB_SUBCOMMAND(...) \
    static ::host::SubCommandRegistrar QB_SUBCOMMAND_CAT(qb_subcommand_, __LINE__)(::host::SubCommand{__VA_ARGS__})
#define QB_PACK_VERB(...) \
    static ::host::PackVerbRegistrar QB_SUBCOMMAND_CAT(qb_pack_verb_, __LINE__)(::host::SubCommand{__VA_ARGS__})
