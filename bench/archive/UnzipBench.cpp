// Unpacking a directory archive that is already in memory (as a downloaded hot update is),
// side by side with the bare writes of the same tree: each folder made once, each file opened,
// written and closed by its path, with no checks. The ratio is what the extractor's checks,
// its link-safe folder handling and its thread cost on top of the writes themselves.
//
// The archive is generated (QB_ARCHIVE_FILES files, QB_ARCHIVE_MB megabytes in total, nested
// folders), or read from the file named by QB_ARCHIVE. Output goes below QB_ARCHIVE_TMP
// (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "shell/res/ByteBuffer.h"
#include "shell/res/DirectoryUnzipper.h"

namespace fs = std::filesystem;

namespace {

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

struct Archive {
    engine::Bytes bytes;
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> entries;  // into bytes
};

const Archive& TheArchive() {
    static const Archive archive = [] {
        Archive a;
        if (const char* file = std::getenv("QB_ARCHIVE"); file && *file) {
            std::ifstream in(file, std::ios::binary);
            a.bytes.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            const long files = EnvNumber("QB_ARCHIVE_FILES", 400);
            const long total = EnvNumber("QB_ARCHIVE_MB", 40) * 1024 * 1024;
            std::mt19937 rng(7);
            // Nested folders, entries in path order as the packer writes them; sizes spread
            // from small scripts to large bundles, adding up to the total asked for.
            std::vector<std::string> paths;
            for (long i = 0; i < files; ++i)
                paths.push_back("/Res/g" + std::to_string(i % 20) + "/s" + std::to_string(i % 7) + "/bundle" + std::to_string(i) + ".ab");
            std::sort(paths.begin(), paths.end());
            Framework::ByteBuffer w;
            w.WriteInt32(static_cast<std::int32_t>(files));
            engine::Bytes data;
            for (const auto& path : paths) {
                const auto size = static_cast<std::size_t>(total / files / 2 + (rng() % static_cast<unsigned long>(total / files)));
                data.resize(size);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                w.WriteString(path);
                w.WriteBytes(data);
            }
            a.bytes = w.ToBytes();
        }
        Framework::ByteBuffer r = Framework::ByteBuffer::Over(a.bytes);
        const std::int32_t count = r.ReadInt32();
        for (std::int32_t i = 0; i < count; ++i) {
            std::string path(r.ReadStringView());
            a.entries.emplace_back(std::move(path), r.ReadBytesView());
        }
        return a;
    }();
    return archive;
}

fs::path Scratch(const char* name) {
    const char* tmp = std::getenv("QB_ARCHIVE_TMP");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / (std::string("qb-bench-archive-") + std::to_string(::getpid()) + "-" + name);
}

void BM_DirectoryUnzipper(benchmark::State& state) {
    const Archive& a = TheArchive();
    const fs::path out = Scratch("unzip");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        Framework::DirectoryUnzipper u(std::shared_ptr<const void>(), a.bytes, out.string());
        u.Start();
        u.isDone.wait(false, std::memory_order_acquire);  // the worker notifies when it sets the flag
        if (!u.GetError().empty()) state.SkipWithError(u.GetError().c_str());
    }
    fs::remove_all(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.bytes.size()));
    state.counters["files"] = static_cast<double>(a.entries.size());
}

// The floor: the same folders made (each once) and the same files written by path, on the
// calling thread, with no checks at all.
void BM_BareWrites(benchmark::State& state) {
    const Archive& a = TheArchive();
    const fs::path out = Scratch("bare");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        std::unordered_set<std::string> made;
        for (const auto& [path, data] : a.entries) {
            const std::string target = out.string() + path;
            const std::string folder = target.substr(0, target.rfind('/'));
            if (made.insert(folder).second) fs::create_directories(folder);
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) state.SkipWithError("write failed");
            if (fd >= 0) ::close(fd);
        }
    }
    fs::remove_all(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.bytes.size()));
}

BENCHMARK(BM_DirectoryUnzipper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
