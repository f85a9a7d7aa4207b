// "quillbay pack archive" and "quillbay pack unarchive": pack a folder into a hot-update archive
// and unpack one, with the same classes the shell uses.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "app/SubCommand.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/DirectoryZipper.h"

namespace host {

namespace {

struct MappedFile {
    void* address = MAP_FAILED;
    std::size_t size = 0;
    ~MappedFile() {
        if (address != MAP_FAILED) ::munmap(address, size);
    }
};

// The archive file mapped read-only, so that its bytes are not copied before they are written.
std::shared_ptr<MappedFile> MapFile(const std::string& path) {
    const auto fail = [&](const char* what) {
        return std::runtime_error(std::string(what) + " \"" + path + "\": " + std::error_code(errno, std::generic_category()).message());
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fail("cannot open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const auto e = fail("cannot read");
        ::close(fd);
        throw e;
    }
    auto file = std::make_shared<MappedFile>();
    file->size = static_cast<std::size_t>(st.st_size);
    if (file->size > 0) {
        file->address = ::mmap(nullptr, file->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (file->address == MAP_FAILED) {
            const auto e = fail("cannot map");
            ::close(fd);
            throw e;
        }
        ::madvise(file->address, file->size, MADV_SEQUENTIAL);
    }
    ::close(fd);
    return file;
}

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
    const auto file = MapFile(o.positional[0]);
    const std::span<const std::uint8_t> bytes(file->size ? static_cast<const std::uint8_t*>(file->address) : nullptr, file->size);
    Framework::DirectoryUnzipper unzipper(file, bytes, std::filesystem::absolute(o.positional[1]).lexically_normal().string());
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
