// "quillbay pack archive" and "quillbay pack unarchive": pack a folder into a hot-update archive
// and unpack one, with the same classes the shell uses.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/SubCommand.h"
#include "engine/core/Errors.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/update/StagedUpdate.h"

namespace host {

namespace {

struct ArchiveArgs {
    std::string folder;
    std::string archive;
    bool quiet = false;
};

int RunArchive(const ArchiveArgs& a) {
    // The archive is saved next to itself through a temporary file, so give it its folder even
    // when the user names a bare file.
    const std::string source = std::filesystem::absolute(a.folder).lexically_normal().string();
    const std::string output = std::filesystem::absolute(a.archive).lexically_normal().string();
    Framework::DirectoryZipper zipper(source, output);
    // The app refuses an archive that would write over its own records in the version cache.
    zipper.pathCheck = &ResUpdate::StagedUpdate::CheckReservedName;
    try {
        zipper.Start();
    } catch (const engine::ArgumentError& e) {
        throw std::invalid_argument(e.what());
    }
    std::printf("packed %d entries, %llu bytes: %s\n", zipper.GetEntryCount(), static_cast<unsigned long long>(zipper.GetArchiveSize()),
                a.archive.c_str());
    return 0;
}

int RunUnarchive(const ArchiveArgs& a) {
    const bool quiet = a.quiet;
    // The archive is read in bounded pieces, so an archive of any size unpacks in little memory.
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{a.archive},
                                          std::filesystem::absolute(a.folder).lexically_normal().string());
    unzipper.Start();
    int shownTenth = -1;
    while (!unzipper.isDone.load(std::memory_order_acquire)) {
        const std::int32_t total = unzipper.progress->total.load(std::memory_order_relaxed);
        const int tenth = static_cast<int>(unzipper.progress->percent.load(std::memory_order_relaxed) * 10.0f);
        if (!quiet && total > 0 && tenth > shownTenth) {
            shownTenth = tenth;
            std::printf("%3d%% of %d entries\n", tenth * 10, total);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string error = unzipper.GetError();
    if (!error.empty()) {
        std::fprintf(stderr, "quillbay pack unarchive: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) std::printf("unpacked %d entries into %s\n", unzipper.progress->total.load(), a.folder.c_str());
    return 0;
}

}  // namespace

QB_PACK_VERB("archive", "pack a folder into a hot-update archive", [](CLI::App& cmd) -> SubCommand::Action {
    auto a = std::make_shared<ArchiveArgs>();
    cmd.add_option("folder", a->folder, "the folder tree to pack")->required();
    cmd.add_option("archive-file", a->archive, "the archive to write")->required();
    return [a] { return RunArchive(*a); };
});
QB_PACK_VERB("unarchive", "unpack a hot-update archive into a folder", [](CLI::App& cmd) -> SubCommand::Action {
    auto a = std::make_shared<ArchiveArgs>();
    cmd.add_option("archive-file", a->archive, "the archive to unpack")->required();
    cmd.add_option("folder", a->folder, "the folder to unpack into")->required();
    cmd.add_flag("--quiet", a->quiet, "print no progress");
    return [a] { return RunUnarchive(*a); };
});

}  // namespace host
