#pragma once
// What the fuzz targets share: a check that stops the run (libFuzzer reports it as a crash
// with the input that caused it; the corpus replay fails its test), a quiet log, and a private
// folder for targets that write files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/Bytes.h"
#include "engine/log/Log.h"

#define FUZZ_CHECK(cond)                                                                                   \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond);           \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

namespace fuzz {

inline engine::Bytes ToBytes(const std::uint8_t* data, std::size_t size) { return engine::Bytes(data, data + size); }
inline std::string_view ToText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Decoders log what they refuse; millions of runs should not print it.
inline void QuietLog() { engine::Log::SetEcho(false); }

// A folder of this process's own, in memory when /dev/shm is there; removed at exit.
class Sandbox {
public:
    static const std::filesystem::path& Root() {
        static Sandbox box;
        return box.root_;
    }

private:
    Sandbox() {
        namespace fs = std::filesystem;
        const fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                                 : fs::temp_directory_path();
        std::string tmpl = (base / "qb-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = tmpl;
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path root_;
};

}  // namespace fuzz
