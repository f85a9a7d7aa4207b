// The update's own notes on disk, as the next start reads them (StagedUpdate::Resume): the
// applying note ("applying.json": the entry, its index and app version, the files to move),
// the staged note ("entry.json") beside a staged archive ("archive.qba"), in the staging
// folder of a version cache that holds files of an earlier update. A note is outside data: a
// killed run, a full disk or anyone with access to the folder may have left anything there.
// The input: the applying note, the staged note and the archive, separated by lines "--".
//
// Checked: nothing outside the version cache is created, changed or removed (files beside the
// cache, in the data folder and elsewhere in the sandbox); an entry is recorded only as the
// next one after the local record, and then the record on disk says so.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/AppFolders.h"
#include "fuzz/FuzzSupport.h"
#include "shell/core/Config.h"
#include "shell/res/FileConfig.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/Version.h"

namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;  // path -> content ("<folder>" for folders)

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Everything below root except below `skip`.
Snapshot Take(const fs::path& root, const fs::path& skip) {
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const bool folder = it->is_directory(ec) && !it->is_symlink(ec);
        s[it->path().string()] = folder ? "<folder>" : ReadText(it->path());
    }
    return s;
}

std::string_view Part(std::string_view& rest) {
    const std::size_t at = rest.find("\n--\n");
    std::string_view part = rest.substr(0, at);
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 4);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const fs::path root = fuzz::Sandbox::Root() / "notes";
    std::error_code ec;
    fs::remove_all(root, ec);
    for (const char* sub : {"persist", "package", "data"}) fs::create_directories(root / sub);
    engine::AppFolders::Set((root / "persist").string(), (root / "package").string(), (root / "data").string());
    Framework::FileConfig::ResetFromFolders();
    Framework::FileConfig::SetupPathByVersion("1.0.0");
    const fs::path cache = Framework::FileConfig::LocalPath;
    const fs::path staging = ResUpdate::StagedUpdate::Folder();

    // An earlier update's files, and files the update must never touch.
    Write(cache / "Res" / "b" / "y.bytes", "y1");
    Write(cache / "Main.lua", "return 1");
    Write(root / "persist" / "settings.db", "progress");
    Write(root / "data" / "beside.txt", "beside");
    Write(root / "elsewhere" / "secret.txt", "secret");
    Write(staging / "tree" / "Res" / "b" / "y.bytes", "y2");

    std::string_view rest = fuzz::ToText(data, size);
    const std::string_view applying = Part(rest);
    const std::string_view staged = Part(rest);
    const std::string_view archive = rest;
    if (!applying.empty()) Write(staging / "applying.json", applying);
    if (!staged.empty()) Write(staging / "entry.json", staged);
    if (!archive.empty()) Write(staging / "archive.qba", archive);

    Framework::Version local;
    local.version = "1.0.0";
    local.resUrl = "http://127.0.0.1/res";
    const int before = local.resVersionCount();
    const Snapshot outside = Take(root, cache);

    bool applied = false;
    try {
        applied = ResUpdate::StagedUpdate::Resume(local);
    } catch (const std::exception&) {
        // A refusal is fine; what it leaves is checked below all the same.
    }
    ResUpdate::StagedUpdate::JoinRemovals();

    const Snapshot after = Take(root, cache);
    for (const auto& [path, content] : outside) {
        auto it = after.find(path);
        FUZZ_CHECK(it != after.end());      // nothing outside the cache removed ...
        FUZZ_CHECK(it->second == content);  // ... or changed
    }
    FUZZ_CHECK(after.size() == outside.size());  // ... or made
    FUZZ_CHECK(local.resVersionCount() == before + (applied ? 1 : 0));
    if (applied) {
        Framework::Version recorded;
        recorded.Decode(ReadText(ResUpdate::StagedUpdate::LocalVersionPath()));
        FUZZ_CHECK(recorded.resVersionCount() == before + 1);
    }
    return 0;
}
