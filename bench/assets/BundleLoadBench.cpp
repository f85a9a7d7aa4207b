// Loading 1,000 small assets from 100 bundles synchronously (open, load each asset, unload
// with its objects) against reading the same bytes from 1,000 plain files, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/BytesAsset.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 100;
constexpr int kPerBundle = 10;
constexpr std::size_t kAssetSize = 1024;

// The same 1,000 assets written both into 100 bundles and as plain files, so each benchmark reads
// 100 * 10 * 1024 = 1,024,000 bytes of content per iteration. bundles[b] and assetPaths[b] belong
// together by index.
struct Data {
    testsupport::TempDir temp{"bench-assets"};
    // Initialised from temp, so temp has to stay declared above it.
    std::string dir = temp.str();
    std::vector<std::string> bundles;
    std::vector<std::vector<std::string>> assetPaths;  // per bundle
    std::vector<std::string> plainFiles;

    Data() {
        fs::create_directories(dir + "/plain");
        for (int b = 0; b < kBundles; ++b) {
            engine::BundleWriter w;
            assetPaths.emplace_back();
            for (int a = 0; a < kPerBundle; ++a) {
                std::string path = "Assets/Lesson" + std::to_string(b) + "/item" + std::to_string(a) + ".bytes";
                // The asset is filled with the one byte a + b, at most 9 + 99 = 108, so the cast
                // loses nothing.
                engine::Bytes bytes(kAssetSize, static_cast<std::uint8_t>(a + b));
                w.Add(path, bytes);
                assetPaths.back().push_back(path);
                std::string plain = dir + "/plain/b" + std::to_string(b) + "_" + std::to_string(a) + ".bytes";
                testsupport::WriteFile(plain, bytes);
                plainFiles.push_back(plain);
            }
            bundles.push_back(dir + "/bundle" + std::to_string(b) + ".ab");
            w.Write(bundles.back());
        }
    }
};

// Built on the first call and shared after that; both benchmarks call it before their timed loop,
// so writing the files is not measured.
Data& D() {
    static Data d;
    return d;
}

void BM_BundleLoadSync(benchmark::State& state) {
    Data& d = D();
    engine::Log::SetEcho(false);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBundles; ++b) {
            auto bundle = engine::AssetBundle::LoadFromFile(d.bundles[b]);
            for (const auto& path : d.assetPaths[b]) {
                auto asset = bundle->LoadAsset<engine::BytesAsset>(path);
                bytes += asset->bytes().size();
                benchmark::DoNotOptimize(asset.get());
            }
            // Passing true unloads the objects along with the bundle, so the next iteration has to
            // load them again.
            bundle->Unload(true);
        }
        // Runs inside the timed loop, so the cost of letting go counts once per iteration, after
        // the 100 bundles.
        engine::FrameSystems::RunAll();  // the frame tick that lets go of unloaded bundles
    }
    // kIsRate divides the total by the measured time: 5 iterations make 5 * 100 * 10 = 5,000
    // assets over that time.
    state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kPerBundle, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_PlainFileReads(benchmark::State& state) {
    Data& d = D();
    std::size_t bytes = 0;
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        for (const auto& file : d.plainFiles) {
            int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            // Allocated anew for each file, so allocation and zero-filling are part of the time
            // measured.
            std::vector<std::uint8_t> content(static_cast<std::size_t>(st.st_size));
            ssize_t n = ::read(fd, content.data(), content.size());
            ::close(fd);
            bytes += static_cast<std::size_t>(n);
            // Marks the buffer as used, so the compiler cannot drop the work on it.
            benchmark::DoNotOptimize(content.data());
        }
    }
    state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kPerBundle, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_BundleLoadSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
