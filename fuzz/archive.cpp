// The hot-update archive reader. Whatever the bytes, the extraction ends (isDone), writes
// nothing outside its output folder, and, when it reports success, has written exactly the
// archive's files with their bytes (a later entry of the same path wins). The archive is
// handed over in memory, as the hot update does; archive_file.cpp builds the same target
// over an archive file, as "quillbay pack unarchive" reads it.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/res/DirectoryUnzipper.h"

namespace fs = std::filesystem;

namespace {

// The archive's entries as the format defines them, read independently of the reader under
// test; false when the bytes are not a whole, well-formed archive.
bool ExpectedFiles(const std::uint8_t* p, std::size_t n, std::map<std::string, std::string>& files) {
    auto i32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, p + at, 4);
        return static_cast<std::int32_t>(v);
    };
    if (n < 4) return false;
    const std::int32_t count = i32(0);
    if (count < 0) return false;
    std::size_t at = 4;
    for (std::int32_t i = 0; i < count; ++i) {
        if (at + 1 > n) return false;
        const std::size_t len = p[at++];
        if (at + len + 4 > n) return false;
        std::string path(reinterpret_cast<const char*>(p + at), len);
        at += len;
        const std::int32_t size = i32(at);
        at += 4;
        if (size < 0 || static_cast<std::size_t>(size) > n - at) return false;
        files[path.empty() ? path : path.substr(1)] = std::string(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
    }
    return at == n;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    // <sandbox>/run holds the output folder "out" and a file beside it that must stay alone.
    // Both are made once; each run starts with "out" emptied.
    static const fs::path run = fuzz::Sandbox::Root() / "run";
    static const fs::path out = run / "out";
    static const bool made = [] {
        fs::create_directories(out);
        std::ofstream(run / "beside.txt") << "untouched";
        return true;
    }();
    (void)made;

#ifdef QB_FUZZ_ARCHIVE_FROM_FILE
    const fs::path archive = fuzz::Sandbox::Root() / "archive.bin";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{archive.string()}, out.string());
#else
    Framework::DirectoryUnzipper unzipper(fuzz::ToBytes(data, size), out.string());
#endif
    unzipper.Start();
    unzipper.isDone.wait(false, std::memory_order_acquire);
    const std::string error = unzipper.GetError();

    // Outside the output folder: nothing new, nothing changed.
    std::size_t outside = 0;
    for (const auto& e : fs::directory_iterator(run)) {
        ++outside;
        FUZZ_CHECK(e.path() == out || e.path() == run / "beside.txt");
    }
    FUZZ_CHECK(outside == 2);
    FUZZ_CHECK(fs::is_directory(fs::symlink_status(out)));
    FUZZ_CHECK(ReadFile(run / "beside.txt") == "untouched");

    // Inside: only plain files and folders, never a link.
    std::size_t written = 0;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status st = it->symlink_status();
        FUZZ_CHECK(fs::is_regular_file(st) || fs::is_directory(st));
        if (fs::is_regular_file(st)) ++written;
    }

    std::map<std::string, std::string> expected;
    const bool wellFormed = ExpectedFiles(data, size, expected);
    if (error.empty()) {
        // Success means a well-formed archive, written whole.
        FUZZ_CHECK(wellFormed);
        FUZZ_CHECK(written == expected.size());
        for (const auto& [path, bytes] : expected) FUZZ_CHECK(ReadFile(out / path) == bytes);
    } else if (!wellFormed) {
        // A malformed archive is refused before anything is written.
        FUZZ_CHECK(written == 0);
    }
    for (const auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
    return 0;
}
