// "quillbay pack catalogue <file> [--kind path|depend|addon|detail]": prints a catalogue file
// as pretty JSON, so that the people who build the content can read what a build produced.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/SubCommand.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace host {

namespace {

// The kind by the catalogue's usual file name; empty when the name says nothing.
std::string GuessKind(const std::string& file) {
    std::string name = Framework::FileUtil::GetUniformPath(file);
    // Only the part after the last slash counts, so a folder that happens to be called
    // "assetPathData" does not decide the kind.
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    const std::pair<const char*, const char*> known[] = {
        {"assetPathData", "path"}, {"dependenciesData", "depend"}, {"addonPackageData", "addon"}, {"addonDetailData", "detail"}};
    // A match at position 0 is a prefix test: "assetPathData.bytes" and "assetPathData_2" both
    // give "path", but "old_assetPathData" gives nothing. The comparison is case-sensitive.
    for (const auto& [stem, kind] : known)
        if (name.rfind(stem, 0) == 0) return kind;
    return {};
}

template <class Map>
std::vector<const typename Map::value_type*> Sorted(const Map& map) {
    // Pointers to the entries are sorted instead of copies of them, so the result is usable only
    // while the map lives and is not changed.
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& e : map) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    return entries;
}

// Text maps and list maps are printed with their keys sorted; the add-on list in its own
// key order, which is the order of the file.
engine::Json ToJson(const std::string& kind, const engine::Bytes& bytes) {
    // Starting from an object makes a catalogue without entries print as {} and not as null.
    engine::Json out = engine::Json::object();
    if (kind == "path") {
        Framework::ResPathData data;
        data.Decode(bytes);
        for (const auto* e : Sorted(data.GetAllDatas())) out[e->first] = e->second;
    } else if (kind == "depend") {
        Framework::ResDependData data;
        data.Decode(bytes);
        for (const auto* e : Sorted(data.GetAllDependData())) out[e->first] = e->second;
    } else if (kind == "addon") {
        Framework::AddonPackData data;
        data.Decode(bytes);
        for (const auto& key : data.GetAllPackageKey()) out[key] = data.GetAllPackData().at(key);
    } else {
        // Only "detail" gets here, because the option's check and GuessKind let no other kind
        // through. A new kind needs a branch of its own, or its bytes would be decoded as add-on
        // detail.
        Framework::BuildInAddonData data;
        data.Decode(bytes);
        for (const auto* e : Sorted(data.GetAllListResPath())) out[e->first] = e->second;
    }
    return out;
}

int RunCatalogue(const std::string& file, std::string kind) {
    // A kind given by the user wins over the file name. A failed guess raises outside the try
    // block and so reaches the caller, while an engine::Error from reading or decoding is reported
    // here with exit code 1.
    if (kind.empty()) {
        kind = GuessKind(file);
        if (kind.empty())
            throw std::invalid_argument("cannot tell the catalogue kind from the name \"" + file + "\"; give --kind");
    }
    try {
        const engine::Bytes bytes = Framework::FileUtil::ReadAllBytes(file);
        // The whole text is made before anything is printed, so a file that fails to decode leaves
        // stdout empty. By default dump raises on invalid UTF-8; with "replace" such bytes become
        // U+FFFD and the rest stays readable.
        const std::string text = ToJson(kind, bytes).dump(2, ' ', false, engine::Json::error_handler_t::replace);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const engine::Error& e) {
        std::fprintf(stderr, "quillbay pack catalogue: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
}

}  // namespace

QB_PACK_VERB("catalogue", "print a catalogue file (asset paths, dependencies, add-on list or detail) as JSON",
             [](CLI::App& cmd) -> SubCommand::Action {
                 struct Args {
                     std::string file;
                     std::string kind;
                 };
                 auto a = std::make_shared<Args>();
                 cmd.add_option("file", a->file, "the catalogue file")->required();
                 // The check applies only to a value that was given; without the option the kind
                 // stays empty, which is what makes RunCatalogue guess.
                 cmd.add_option("--kind", a->kind, "the kind of catalogue; taken from the file name when not given")
                     ->check(CLI::IsMember({"path", "depend", "addon", "detail"}));
                 return [a] { return RunCatalogue(a->file, a->kind); };
             });

}  // namespace host
