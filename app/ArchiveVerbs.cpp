// "quillbay pack archive" and "quillbay pack unarchive": pack a folder into a hot-update archive
// and unpack one, with the same classes the shell uses.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/SubCommand.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/DirectoryZipper.h"

namespace host {

namespace {

int RunArchive(const std::vector<std::string>& args) {
    const Options o = ParseOptions(args, {}, {});
    if (o.positional.size() != 2) throw std::invalid_argument("needs a folder and an archive file");
    // The archive is saved next to itself through a temporary file, so give it its folder even
    // when the user names a bare file.
    const std::string source = std::filesystem::absolute(o.positional[0]).lexically_normal().string();
    const std::string output = std::filesystem::absolute(o.positional[1]).lexically_normal().string();
    Framework::DirectoryZipper zipper(source, output);
    zipper.Start();
    std::printf("packed %d entries, %llu bytes: %s\n", zipper.GetEntryCount(), static_cast<unsigned long long>(zipper.GetArchiveSize()),
                o.positional[1].c_str());
    return 0;
}

int RunUnarchive(const std::vector<std::string>& args) {
    const Options o = ParseOptions(args, {}, {"--quiet"});
    if (o.positional.size() != 2) throw std::invalid_argument("needs an archive file and a folder");
    const bool quiet = o.Has("--quiet");
    // The archive is read in bounded pieces, so an archive of any size unpacks in little memory.
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{o.positional[0]},
                                          std::filesystem::absolute(o.positional[1]).lexically_normal().string());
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
    if (!quiet) std::printf("unpacked %d entries into %s\n", unzipper.progress->total.load(), o.positional[1].c_str());
    return 0;
}

}  // namespace

QB_PACK_VERB("archive", "<folder> <archive-file>", "pack a folder into a hot-update archive", RunArchive);
QB_PACK_VERB("unarchive", "<archive-file> <folder> [--quiet]", "unpack a hot-update archive into a folder", RunUnarchive);

}  // namespace host
