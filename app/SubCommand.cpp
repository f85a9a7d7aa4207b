#include "app/SubCommand.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace host {

std::vector<SubCommand>& SubCommands() {
    static std::vector<SubCommand> commands;
    return commands;
}

const SubCommand* FindSubCommand(const std::string& name) {
    for (const auto& c : SubCommands())
        if (c.name == name) return &c;
    return nullptr;
}

static void PrintUsage() {
    std::fprintf(stderr, "usage: quillbay <command> [arguments]\n\ncommands:\n");
    auto cmds = SubCommands();
    std::sort(cmds.begin(), cmds.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& c : cmds) std::fprintf(stderr, "  %-10s %s\n             %s\n", c.name.c_str(), c.summary.c_str(), c.usage.c_str());
}

int RunSubCommand(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0] == "help" || argv[0] == "--help" || argv[0] == "-h") {
        PrintUsage();
        return argv.empty() ? 2 : 0;
    }
    const SubCommand* c = FindSubCommand(argv[0]);
    if (!c) {
        std::fprintf(stderr, "quillbay: unknown command \"%s\"\n", argv[0].c_str());
        PrintUsage();
        return 2;
    }
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    try {
        return c->run(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "quillbay %s: %s\nusage: quillbay %s %s\n", c->name.c_str(), e.what(), c->name.c_str(), c->usage.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbay %s: %s\n", c->name.c_str(), e.what());
        return 1;
    }
}

bool Options::Has(const std::string& name) const {
    return std::any_of(named.begin(), named.end(), [&](const auto& p) { return p.first == name; });
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
    for (const auto& p : named)
        if (p.first == name) return p.second;
    return fallback;
}

Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
                if (i + 1 >= args.size()) throw std::invalid_argument("option " + a + " needs a value");
                o.named.emplace_back(a, args[++i]);
            } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                o.named.emplace_back(a, std::string());
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

}  // namespace host
