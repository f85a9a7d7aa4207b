// "quillbay pack build <content-folder> <description-file> <out-folder>": builds every bundle
// of a build description from a content folder, with the four catalogues, into
// <out-folder>/Res. A refused build prints its problems and leaves <out-folder>/Res as it was.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/SubCommand.h"
#include "app/content/BuildDescription.h"
#include "app/content/ContentBuilder.h"
#include "engine/core/Errors.h"

namespace host {

namespace {

int RunBuild(const std::string& content, const std::string& description, const std::string& out) {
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

QB_PACK_VERB("build", "build the bundles and catalogues of a description into <out-folder>/Res",
             [](CLI::App& cmd) -> SubCommand::Action {
                 struct Args {
                     std::string content, description, out;
                 };
                 auto a = std::make_shared<Args>();
                 cmd.add_option("content-folder", a->content, "the folder the description's asset paths are relative to")->required();
                 cmd.add_option("description-file", a->description, "the JSON build description")->required();
                 cmd.add_option("out-folder", a->out, "the app package folder; its Res folder is written")->required();
                 return [a] { return RunBuild(a->content, a->description, a->out); };
             });

}  // namespace host
