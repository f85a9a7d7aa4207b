// "quillbay pack <verb> ...": the content tools for the people who build the app's content.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/SubCommand.h"

namespace host {

// Holds the list of content verbs and hands a command line to one of them. The list is built on
// the first call, so code that runs before main can already add to it. RunPack matches the first
// argument against the names, passes the rest to that verb and returns its exit code; without a
// match it prints the sorted list and returns 2.
std::vector<SubCommand>& PackVerbs() {
    static std::vector<SubCommand> verbs;
    return verbs;
}

namespace {

void PrintVerbs() {
    std::fprintf(stderr, "usage: quillbay pack <verb> [arguments]\n\nverbs:\n");
    // Sorts a copy, so the shared list keeps its order.
    auto verbs = PackVerbs();
    std::sort(verbs.begin(), verbs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& v : verbs)
        std::fprintf(stderr, "  %-10s %s\n             quillbay pack %s %s\n", v.name.c_str(), v.summary.c_str(), v.name.c_str(), v.usage.c_str());
}

int RunPack(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "help" || args[0] == "--help") {
        PrintVerbs();
        return args.empty() ? 2 : 0;
    }
    for (const auto& v : PackVerbs()) {
        if (v.name != args[0]) continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Only invalid_argument becomes a usage message with code 2; other exceptions pass on to
        // the caller.
        try {
            return v.run(rest);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "quillbay pack %s: %s\nusage: quillbay pack %s %s\n", v.name.c_str(), e.what(), v.name.c_str(), v.usage.c_str());
            return 2;
        }
    }
    std::fprintf(stderr, "quillbay pack: unknown verb \"%s\"\n", args[0].c_str());
    PrintVerbs();
    return 2;
}

}  // namespace

QB_SUBCOMMAND("pack", "<verb> [arguments]   (quillbay pack help lists the verbs)",
              "content tools: hot-update archives, catalogues, bundles", RunPack);

}  // namespace host
