// "quillbay pack build <content-folder> <description-file> <out-folder>": builds every bundle
// of a build description from a content folder, with the four catalogues, into
// <out-folder>/Res. A refused build prints its problems and leaves <out-folder>/Res as it was.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/SubCommand.h"
#include "app/content/BuildDescription.h"
#include "app/content/ContentBuilder.h"
#include "engine/core/Errors.h"

namespace host {

namespace {

int RunBuild(const std::vector<std::string>& args) {
    const Options opts = ParseOptions(args, {}, {});
    if (opts.positional.size() != 3) throw std::invalid_argument("expected <content-folder> <description-file> <out-folder>");
    const std::string& content = opts.positional[0];
    const std::string& description = opts.positional[1];
    const std::string& out = opts.positional[2];
    try {
        ContentBuilder builder(content, BuildDescription::Load(description));
        builder.Write(out);
        const std::string summary = builder.Summary(out + "/Res");
        std::fwrite(summary.data(), 1, summary.size(), stdout);
        return 0;
    } catch (const engine::Error& e) {
        std::fprintf(stderr, "quillbay pack build: refused, nothing written:\n%s\n", e.what());
        return 1;
    }
}

}  // namespace

QB_PACK_VERB("build", "<content-folder> <description-file> <out-folder>",
             "build the bundles and catalogues of a description into <out-folder>/Res", RunBuild);

}  // namespace host
