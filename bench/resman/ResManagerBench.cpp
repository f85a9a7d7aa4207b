// The resource cache and manager:
//  - lookups of handles by address among 1,000 and 20,000 handles (the cost must stay flat),
//    beside a scan of the creation-ordered list for the same address;
//  - 1,000 small assets from 100 bundles with dependency chains, loaded synchronously through
//    ResManager, against reading the same bytes from 1,000 plain files, in one run;
//  - one garbage pass over 20,000 handles that nobody holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/BytesAsset.h"
#include "engine/core/AppFolders.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/res/TovikResource.h"
#include "tests/support/TempDir.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;
using Framework::ResLoadType;
using Framework::ResStorageType;
using Framework::TovikResource;

// The item number makes each address unique, and i / 50 puts fifty items in a folder: i = 120
// gives Assets/Lessons/L2/item120.png. Callers take their stride modulo the size of this list, so
// n must be above zero.
std::vector<std::string> Urls(int n) {
    std::vector<std::string> urls;
    urls.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) urls.push_back("Assets/Lessons/L" + std::to_string(i / 50) + "/item" + std::to_string(i) + ".png");
    return urls;
}

// Leaves one handle per address, made in the order of urls, and drops each returned pointer, so
// that only the cache still holds them. Clearing first matters because the cache is static:
// handles left by an earlier benchmark would change the size being measured.
void Fill(const std::vector<std::string>& urls) {
    TovikResource::ClearAll();
    for (const auto& u : urls) TovikResource::Get(u, ResStorageType::Local, ResLoadType::Asynchronize, false);
}

// Fill has put every address in before the loop starts, so each lookup is a hit, and building the
// texts and handles stays out of the timing.
void BM_FindAmongHandles(benchmark::State& state) {
    const auto urls = Urls(static_cast<int>(state.range(0)));
    Fill(urls);
    std::size_t i = 0;
    for (auto _ : state) {
        // A stride that walks the whole cache, not just its warm head.
        i = (i + 7919) % urls.size();
        benchmark::DoNotOptimize(TovikResource::Find(urls[i]).get());
    }
    // The handles are in static state shared by the whole process, so they are dropped here
    // instead of lasting into the next benchmark.
    TovikResource::ClearAll();
}

// Get is called with the same address and arguments that Fill used, so it finds the handle that is
// already there. The difference from BM_FindAmongHandles is what Get costs on top of the lookup.
void BM_GetExistingAmongHandles(benchmark::State& state) {
    const auto urls = Urls(static_cast<int>(state.range(0)));
    Fill(urls);
    std::size_t i = 0;
    for (auto _ : state) {
        // 7919 is prime and divides neither 1,000 nor 20,000, so every index comes up once before
        // any repeats. With 20,000 addresses the walk goes 7919, 15838, then 23757 - 20000 = 3757.
        // A size that is a multiple of 7919 would stay on index 0.
        i = (i + 7919) % urls.size();
        benchmark::DoNotOptimize(
            TovikResource::Get(urls[i], ResStorageType::Local, ResLoadType::Asynchronize, false).get());
    }
    TovikResource::ClearAll();
}

// The baseline: the same lookup as a scan of the list from the oldest handle.
void BM_ListScanBaseline(benchmark::State& state) {
    const auto urls = Urls(static_cast<int>(state.range(0)));
    Fill(urls);
    std::size_t i = 0;
    for (auto _ : state) {
        // One full walk asks for each address once, so the scan compares about half the list per
        // lookup on average: some 10,000 texts at 20,000 handles.
        i = (i + 7919) % urls.size();
        const TovikResource* found = nullptr;
        for (const auto& h : TovikResource::listResource())
            if (h->url == urls[i]) {
                found = h.get();
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    TovikResource::ClearAll();
}

// The floor: a plain hash map of the same texts, looked up in the same order.
void BM_PlainHashMapFloor(benchmark::State& state) {
    const auto urls = Urls(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> map;
    // The map is filled from the same Urls texts, so it hashes and compares the same keys as the
    // handle lookups do, without any handle work around them.
    for (std::size_t k = 0; k < urls.size(); ++k) map.emplace(urls[k], static_cast<int>(k));
    std::size_t i = 0;
    for (auto _ : state) {
        i = (i + 7919) % urls.size();
        benchmark::DoNotOptimize(map.find(urls[i]));
    }
}

// Each Arg becomes part of the benchmark's name, as in BM_FindAmongHandles/20000. The ratio table
// in main refers to those names, so a changed size has to be changed there too.
BENCHMARK(BM_FindAmongHandles)->Arg(1000)->Arg(20000);
BENCHMARK(BM_PlainHashMapFloor)->Arg(1000)->Arg(20000);
BENCHMARK(BM_GetExistingAmongHandles)->Arg(1000)->Arg(20000);
BENCHMARK(BM_ListScanBaseline)->Arg(1000)->Arg(20000);

// ---- 1,000 assets from 100 bundles ----

constexpr int kBundles = 100;
// One load iteration covers 100 * 10 = 1,000 assets of 1,024 bytes, or 1,024,000 bytes. The byte
// check and the rates are worked out from these constants.
constexpr int kPerBundle = 10;
constexpr int kChain = 5;  // bundle b depends on b - 1 within chains of five
constexpr std::size_t kAssetSize = 1024;

// Writes the same bytes twice, once packed in bundles and once as plain files, and keeps both path
// lists in the same order, so the two benchmarks read equal content.
struct Content {
    // Members are initialised in the order declared, so temp has to come before dir, which takes
    // its path.
    testsupport::TempDir temp{"bench-resman"};
    std::string dir = temp.str();
    std::vector<std::string> assetPaths;
    std::vector<std::string> plainFiles;
    std::shared_ptr<Framework::ResPathData> paths = std::make_shared<Framework::ResPathData>();
    std::shared_ptr<Framework::ResDependData> depends = std::make_shared<Framework::ResDependData>();

    Content() {
        fs::create_directories(dir + "/package/Res");
        fs::create_directories(dir + "/persist");
        fs::create_directories(dir + "/plain");
        // The folders are set before FileConfig is reset from them, and both come before the loop,
        // which writes the bundles under AppResPath.
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        for (int b = 0; b < kBundles; ++b) {
            const std::string bundle = "lesson" + std::to_string(b) + ".ab";
            engine::BundleWriter w;
            for (int a = 0; a < kPerBundle; ++a) {
                const std::string path = "Assets/Lesson" + std::to_string(b) + "/item" + std::to_string(a) + ".bytes";
                // Each asset is one byte value repeated 1,024 times. The largest, 9 + 99 = 108,
                // fits in a byte.
                engine::Bytes bytes(kAssetSize, static_cast<std::uint8_t>(a + b));
                w.Add(path, bytes);
                paths->AddBundleName(path, bundle);
                assetPaths.push_back(path);
                const std::string plain = dir + "/plain/b" + std::to_string(b) + "_" + std::to_string(a) + ".bytes";
                testsupport::WriteFile(plain, bytes);
                plainFiles.push_back(plain);
            }
            w.Write(Framework::FileConfig::AppResPath + "/" + bundle);
            // Bundles 0, 5, 10 and so on start a chain and get no dependency. Bundle 4 names 3,
            // which names 2, then 1, then 0, so the longest chain has five bundles.
            if (b % kChain != 0) depends->AddDepend(bundle, "lesson" + std::to_string(b - 1) + ".ab");
        }
    }
};

// Built on first use and shared by both load benchmarks, so the files are written once and stay
// until the process ends. The first call must come before the timed loop.
Content& C() {
    static Content c;
    return c;
}

// A global, because the callback is a plain function and has no other place to keep a total.
std::size_t g_bytes = 0;
void CountBytes(const TovikResource::Ptr& h) {
    // A handle without an asset, or with one of another type, casts to null and adds nothing. The
    // total then falls short and the check after the loop reports it.
    if (auto a = std::dynamic_pointer_cast<engine::BytesAsset>(h->GetAsset())) g_bytes += a->bytes().size();
}

void BM_ResManagerLoadSync(benchmark::State& state) {
    Content& c = C();
    engine::Log::SetEcho(false);
    Core::ResManagerUtil::ResetBundleSetting(c.paths, c.depends);
    auto manager = Framework::ResManager::instance();
    const auto callback = TovikResource::Callback::FromFunction(&CountBytes);
    // The function can be run more than once with growing iteration counts, so the total must
    // start at zero each time to match state.iterations().
    g_bytes = 0;
    for (auto _ : state) {
        for (const auto& path : c.assetPaths)
            manager->Load(path, ResStorageType::Local, callback, ResLoadType::Synchronize);
        // The clean-up is left out of the timing, but it has to happen in every iteration: handles
        // that survived would turn the next round of loads into cache lookups.
        state.PauseTiming();
        TovikResource::GC(true);       // nobody holds anything: every handle and bundle goes
        engine::FrameSystems::RunAll();  // the frame tick that lets go of unloaded bundles
        state.ResumeTiming();
    }
    // Compares the bytes seen by the callback with what all iterations should have delivered;
    // three iterations must give 3,072,000. A load that failed quickly would otherwise pass for a
    // fast one.
    if (g_bytes != static_cast<std::size_t>(state.iterations()) * kBundles * kPerBundle * kAssetSize)
        state.SkipWithError("an asset did not load");
    // The value is the total over all iterations; kIsRate makes the library divide it by the
    // measured time.
    state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kPerBundle,
                                                    benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(g_bytes));
}

// The lower bound for loading: open, size, read and close for each file, with a new buffer each
// time and no lookup, unpacking or callback.
void BM_PlainFileReads(benchmark::State& state) {
    Content& c = C();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& file : c.plainFiles) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            // The vector is zero-filled before the read overwrites it, so that small cost counts
            // on this side as well.
            std::vector<std::uint8_t> content(static_cast<std::size_t>(st.st_size));
            const ssize_t n = ::read(fd, content.data(), content.size());
            ::close(fd);
            bytes += static_cast<std::size_t>(n);
            benchmark::DoNotOptimize(content.data());
        }
    }
    state.counters["assets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBundles * kPerBundle,
                                                    benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_ResManagerLoadSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileReads)->Unit(benchmark::kMillisecond);

// ---- the garbage pass ----

void BM_GCPassOverUnheldHandles(benchmark::State& state) {
    engine::Log::SetEcho(false);
    const auto urls = Urls(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The timed pass removes the handles, so each iteration has to build the full set again
        // with the clock stopped.
        state.PauseTiming();
        Fill(urls);
        // h refers to the list's own pointer and makes no copy, so this loop leaves no holder
        // behind that could keep a handle through the pass.
        for (const auto& h : TovikResource::listResource()) h->SetText(std::string("done"));
        state.ResumeTiming();
        TovikResource::GC(true);
        benchmark::DoNotOptimize(TovikResource::listResource().size());
    }
}

BENCHMARK(BM_GCPassOverUnheldHandles)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry names the measured benchmark first and its baseline second. The names are plain
    // strings, so renaming a benchmark means changing them here too.
    return qb_bench::RunWithRatios(
        argc, argv, "Ratios (same run; medians when repeated):",
        {
            {"handle lookup at 20k handles / bare hash map",
             "BM_FindAmongHandles/20000", "BM_PlainHashMapFloor/20000", 1.2},
            {"existing-handle Get at 20k / bare hash map",
             "BM_GetExistingAmongHandles/20000", "BM_PlainHashMapFloor/20000", 1.2},
            {"1,000 synchronous loads / plain file reads", "BM_ResManagerLoadSync", "BM_PlainFileReads", 1.5},
        });
}
